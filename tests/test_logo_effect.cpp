// The logo effect: its polar and ripple tables, the music swing, the warp, the light spot and
// the effect's timed fades on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "animation/logo_effect.h"
#include "assets/textures.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"
#include "show/clock.h"
#include "show/music.h"
#include "show/palette.h"
#include "show/timeline.h"
#include "support/plain_effects.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

// One machine for the program: music on the silent device, the show set up in mode 13h, and
// the effect's tables built once.
class LogoEffect : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        static std::string dir = make_temp_dir();
        write_s3m(dir, "lumo-mx.s3m", S3mFixture{});
        start_test_machine(dir.c_str());
        start_music("lumo-mx.s3m", 's');
        start_show();
        std::memset(display_palette, 63, 768);
        prepare_logo_effect();
    }
};

int distance_at(int x, int y) { return polar_map[y * 320 + x][0]; }
int angle_at(int x, int y) { return polar_map[y * 320 + x][1]; }

TEST_F(LogoEffect, PolarAngleOfTheFourDirectionsAndTheCentre) {
    struct Case {
        float dx, dy;
        int angle;
    };
    const Case cases[] = {{0, 5, 64}, {0, 100, 64}, {0, -5, 192}, {0, -100, 192}, {5, 0, 0},
                          {160, 0, 0}, {-5, 0, 128}, {-160, 0, 128}, {0, 0, 64}};
    for (const Case& c : cases) EXPECT_EQ(polar_angle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
    EXPECT_EQ(distance_at(160, 100), 0);
    EXPECT_EQ(angle_at(160, 100), 64);
    EXPECT_EQ(angle_at(160, 199), 64);
    EXPECT_EQ(angle_at(160, 0), 192);
    EXPECT_EQ(angle_at(319, 100), 0);
    EXPECT_EQ(angle_at(0, 100), 128);
}

TEST_F(LogoEffect, TheCornerIsTheLastRadius) {
    int farthest = 0;
    for (int p = 0; p < 64000; ++p) farthest = std::max<int>(farthest, polar_map[p][0]);
    EXPECT_EQ(farthest, 188);
    EXPECT_EQ(distance_at(0, 0), 188);
    EXPECT_EQ(POLAR_RADII, 189);
    for (int r = 0; r < POLAR_RADII; ++r) ASSERT_EQ(radius_row[r], r * 256);
}

TEST_F(LogoEffect, PolarSourceFoldsBackIntoThePicture) {
    EXPECT_EQ(polar_source[188 * 256 + 0], 291 + 100 * 320);  // column 639 - 348
    EXPECT_EQ(polar_source[0 * 256 + 77], 160 + 100 * 320);
    for (int k = 0; k < POLAR_RADII * 256; ++k) {
        ASSERT_GE(polar_source[k], 0) << k;
        ASSERT_LT(polar_source[k], 64000) << k;
    }
}

TEST_F(LogoEffect, RippleRowsScaleOneWave) {
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ripple_table[i], 0);
    EXPECT_EQ(ripple_table[17 * 256 + 0], 0);
    EXPECT_EQ(ripple_table[17 * 256 + 14], 16);  // 17 × sin 89.6°, truncated
    EXPECT_EQ(ripple_table[255 * 256 + 14], 254);
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) ASSERT_LE(std::abs(ripple_table[j * 256 + i]), j) << j << "," << i;
}

TEST_F(LogoEffect, AmplitudeAndRotationFollowTheSongRow) {
    struct Case {
        int row, amplitude, rotation;
    };
    const Case cases[] = {{0, 17, 0}, {32, 7, 0}, {16, 12, 47}, {48, 11, 209}, {8, 15, 33}};
    for (const Case& c : cases) {
        song_row = c.row;
        music_swing();
        EXPECT_EQ(ripple_amplitude, c.amplitude) << "row " << c.row;
        EXPECT_EQ(logo_rotation, c.rotation) << "row " << c.row;
    }
}

// With no ripple and no rotation the copy is the picture itself, up to the truncation of the
// radius (under a pixel), of the angle (a 256th of a turn at that radius) and of the source
// point (under a pixel on each axis). The picture codes
// its own coordinates, so the warp shows where each pixel came from.
TEST_F(LogoEffect, WarpWithoutRippleOrRotationCopiesThePicture) {
    ripple_amplitude = 0;
    logo_rotation = 0;
    std::vector<int> source_x(64000), source_y(64000);
    for (int pass = 0; pass < 3; ++pass) {
        for (int p = 0; p < 64000; ++p) {
            const int x = p % 320, y = p / 320;
            aux_buffer[p] = static_cast<uint8_t>(pass == 0 ? x % 256 : pass == 1 ? x / 256 : y);
        }
        warp_logo();
        for (int p = 0; p < 64000; ++p) {
            if (pass == 0) source_x[p] = back_buffer[p];
            if (pass == 1) source_x[p] += back_buffer[p] * 256;
            if (pass == 2) source_y[p] = back_buffer[p];
        }
    }
    int exact = 0;
    for (int p = 0; p < 64000; ++p) {
        const int x = p % 320, y = p / 320;
        const double reach = 1.0 + std::sqrt(2.0) + std::hypot(x - 160, y - 100) * 2.0 * M_PI / 256.0;
        ASSERT_LE(std::hypot(source_x[p] - x, source_y[p] - y), reach) << x << "," << y;
        if (source_x[p] == x && source_y[p] == y) ++exact;
    }
    EXPECT_GT(exact, 64000 / 10);
}

// The spot reaches at most 129 pixels across and down, even where the picture's gradient would
// light a pixel farther out at full strength.
TEST_F(LogoEffect, NothingFartherThan129FromTheLightIsLit) {
    for (int i = 0; i < 16384; ++i) shade_table[i] = static_cast<uint8_t>(1 + i % 64);
    struct Case {
        int light_y, dx, dy;
        bool lit;
    };
    const Case cases[] = {{100, 129, 0, true},   {100, 130, 0, false}, {100, -129, 0, true},
                          {100, -130, 0, false}, {50, 0, 129, true},   {50, 0, 130, false},
                          {150, 0, -129, true},  {150, 0, -130, false}};
    for (const Case& c : cases) {
        std::memset(back_buffer, 0, sizeof back_buffer);
        std::memset(colour_brightness, 0, sizeof colour_brightness);
        light_x = 160;
        light_y = c.light_y;
        const int p = (light_y + c.dy) * 320 + light_x + c.dx;
        // A gradient equal to the offset puts the pixel at the spot's brightest.
        const int n = c.dx != 0 ? c.dx : c.dy;
        const int step = c.dx != 0 ? 1 : 320;
        colour_brightness[1] = static_cast<uint8_t>(std::abs(n));
        back_buffer[n > 0 ? p + step : p - step] = 1;
        std::memset(effect_buffer, 0, sizeof effect_buffer);
        shade_light_spot();
        EXPECT_EQ(effect_buffer[p], c.lit ? 64 : 0) << c.dx << "," << c.dy;
    }
}

// A flat picture has no gradient, at the frame's edges as inside: there the spot is the plain
// diamond, the same on both sides of the light. Every colour but the picture's is bright, so a
// neighbour read from outside the frame would show as a gradient.
TEST_F(LogoEffect, TheFramesEdgesHaveNoGradientOnAFlatPicture) {
    for (int i = 0; i < 16384; ++i) shade_table[i] = static_cast<uint8_t>(1 + i % 64);
    std::memset(colour_brightness, 230, sizeof colour_brightness);
    colour_brightness[5] = 100;
    std::memset(back_buffer, 5, sizeof back_buffer);
    auto E = [](int x, int y) { return effect_buffer[y * 320 + x]; };

    light_x = 60;
    light_y = 50;
    std::memset(effect_buffer, 0, sizeof effect_buffer);
    shade_light_spot();
    EXPECT_NE(E(0, 0), 0);
    for (int x = 0; x <= 120; ++x) ASSERT_EQ(E(x, 0), E(120 - x, 100)) << "top row, x " << x;
    for (int y = 0; y <= 100; ++y) ASSERT_EQ(E(0, y), E(120, 100 - y)) << "left column, y " << y;

    light_x = 260;
    light_y = 150;
    std::memset(effect_buffer, 0, sizeof effect_buffer);
    shade_light_spot();
    EXPECT_NE(E(319, 199), 0);
    for (int x = 201; x <= 319; ++x) ASSERT_EQ(E(x, 199), E(520 - x, 101)) << "bottom row, x " << x;
    for (int y = 101; y <= 199; ++y) ASSERT_EQ(E(319, y), E(201, 300 - y)) << "right column, y " << y;
}

// On random logos, at every ripple amplitude the table holds, every phase and rotation the show
// reaches, the warp gives the back buffer of the plain warp, a pixel at a time; a logo that changes between two frames, even
// in a single byte or back to what it was, is warped as it now is.
TEST_F(LogoEffect, TheWarpIsThePlainWarp) {
    std::mt19937 rng(5);
    std::vector<uint8_t> logo(aux_buffer, aux_buffer + SCREEN_BYTES), expected(SCREEN_BYTES);
    for (int p = 0; p < SCREEN_BYTES; ++p) aux_buffer[p] = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> first_logo(aux_buffer, aux_buffer + SCREEN_BYTES);
    auto oracle = [&] {
        plain::warp_logo();
        return std::vector<uint8_t>(back_buffer, back_buffer + SCREEN_BYTES);
    };
    for (int n = 0; n < 120; ++n) {
        ripple_amplitude = n < 20 ? static_cast<int32_t>(rng() % 256) : 7 + static_cast<int32_t>(rng() % 11);
        ripple_phase = static_cast<int32_t>(rng() % 256);
        logo_rotation = static_cast<int32_t>(rng() % 256);
        if (n == 60)
            for (int p = 0; p < SCREEN_BYTES; ++p) aux_buffer[p] = static_cast<uint8_t>((p % 320) / 9 + (p / 320) / 5);
        if (n == 90) std::copy(first_logo.begin(), first_logo.end(), aux_buffer);
        if (n % 4 == 3) {
            // One byte of the logo changes, one that this frame shows.
            const std::vector<uint8_t> unchanged = oracle();
            for (;;) {
                const int p = static_cast<int>(rng() % SCREEN_BYTES);
                const uint8_t was = aux_buffer[p];
                aux_buffer[p] = static_cast<uint8_t>(was + 1 + rng() % 255);
                if (oracle() != unchanged) break;
                aux_buffer[p] = was;
            }
        }
        expected = oracle();
        std::memset(back_buffer, 0, SCREEN_BYTES);
        warp_logo();
        ASSERT_EQ(std::memcmp(back_buffer, expected.data(), SCREEN_BYTES), 0)
            << "frame " << n << ", amplitude " << ripple_amplitude << ", phase " << ripple_phase << ", rotation "
            << logo_rotation;
    }
    std::copy(logo.begin(), logo.end(), aux_buffer);
}

// On random pictures, brightness and shade tables, over an effect buffer that is not clear, with
// the light anywhere (off the frame too), at and about every edge and corner of the frame and
// along the show's own path, the spot gives the same effect buffer as the spot as it is defined,
// column by column and a pixel at a time.
TEST_F(LogoEffect, TheSpotIsThePlainSpot) {
    std::mt19937 rng(13);
    // Columns and rows at which the spot's first or last column or row meets an edge of the
    // frame, or its width falls below 16 columns.
    const int32_t edge_x[] = {-130, -129, -128, -115, -114, -113, 0, 1, 15, 128, 129, 130, 160,
                              189, 190, 191, 304, 305, 318, 319, 320, 433, 434, 448, 449};
    const int32_t edge_y[] = {-130, -129, -128, 0, 1, 70, 71, 100, 128, 129, 130, 198, 199, 200, 328, 329};
    struct Light {
        int32_t x, y;
    };
    std::vector<Light> lights;
    for (int32_t x : edge_x)
        for (int32_t y : edge_y) lights.push_back({x, y});
    const size_t at_edges = lights.size();
    std::vector<uint8_t> before(sizeof effect_buffer), expected(sizeof effect_buffer);
    for (int round = 0; round < 8; ++round) {
        // Smooth pictures give small gradients, noisy ones large; both kinds of tables, with the
        // brightness of the show's palettes (0..252) and of any byte.
        const int grain = round % 2 ? 1 : 17;
        for (int p = 0; p < SCREEN_BYTES; ++p)
            back_buffer[p] = static_cast<uint8_t>(grain == 1 ? rng() : ((p % 320) / grain * 7 + (p / 320) / grain * 11));
        for (uint8_t& c : colour_brightness) c = static_cast<uint8_t>(rng() % (round < 4 ? 253 : 256));
        for (uint8_t& t : shade_table) t = static_cast<uint8_t>(rng());
        for (uint8_t& b : before) b = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 0);
        lights.resize(at_edges);
        for (int n = 0; n < 40; ++n) {
            if (n < 30) {
                lights.push_back({static_cast<int32_t>(rng() % 620) - 150, static_cast<int32_t>(rng() % 500) - 150});
            } else {
                const float phase = static_cast<float>(rng() % 4000) * 2.0f;
                lights.push_back({static_cast<int32_t>(std::cos(phase / 13.0) * 66.0 + 160.0),
                                  static_cast<int32_t>(std::sin(phase / 23.0) * 66.0 + 100.0)});
            }
        }
        for (size_t n = 0; n < lights.size(); ++n) {
            light_x = lights[n].x;
            light_y = lights[n].y;
            std::memcpy(effect_buffer, before.data(), before.size());
            shade_light_spot_plain();
            std::memcpy(expected.data(), effect_buffer, expected.size());
            std::memcpy(effect_buffer, before.data(), before.size());
            shade_light_spot();
            ASSERT_EQ(std::memcmp(effect_buffer, expected.data(), expected.size()), 0)
                << "round " << round << ", light at " << light_x << "," << light_y;
        }
    }
}

// The DAC as every timer tick finds it while the effect runs: a handler in front of the show's
// own records the tick count and the red of entry 0 (display_palette is all 63, so level l shows
// as 63 × l >> 6: 63 only at full level).
struct TickSample {
    int32_t tick;
    int red;
};
std::vector<TickSample> tick_samples;
InterruptHandler show_timer = nullptr;
void sampling_timer() {
    show_timer();
    tick_samples.push_back({effect_ticks, machine_dac()[0]});
}

TEST_F(LogoEffect, FadesInOverTwoSecondsAndOutFromTwentyTo21_4) {
    std::memset(display_palette, 63, 768);
    for (int rate : {100, 50}) {
        SCOPED_TRACE(testing::Message() << rate << " ticks per second");
        machine_set_timer_rate(rate);
        ticks_per_second = rate;
        tick_samples.clear();
        tick_samples.reserve(4000);
        show_palette(0);  // the effect starts on a black display
        show_timer = dos_get_vect(8);
        dos_set_vect(8, sampling_timer);
        const double t0 = machine_time();
        play_logo_effect();
        const double elapsed = machine_time() - t0;
        dos_set_vect(8, show_timer);

        EXPECT_NEAR(elapsed, 21.4, 0.03);
        ASSERT_FALSE(tick_samples.empty());
        EXPECT_EQ(tick_samples.back().tick, rate * 214 / 10);
        // A frame reads the ticks at the start of a refresh and writes the palette at the start
        // of the next, so the DAC shows a tick's level within two refreshes (2/70 s): two ticks
        // later at 50 per second, three at 100.
        const int32_t lag = rate == 100 ? 3 : 2;
        int previous = 0;
        for (const TickSample& s : tick_samples) {
            SCOPED_TRACE(testing::Message() << "tick " << s.tick);
            if (s.tick <= 2 * rate) {
                EXPECT_LT(s.red, 63);
            }
            if (s.tick >= 2 * rate + lag && s.tick <= 20 * rate + 1) {
                EXPECT_EQ(s.red, 63);
            }
            if (s.tick >= 20 * rate + 1 + lag) {
                EXPECT_LT(s.red, 63);
            }
            if (s.tick <= 20 * rate) {
                EXPECT_GE(s.red, previous);
            } else {
                EXPECT_LE(s.red, previous);
            }
            previous = s.red;
        }
        for (int i = 0; i < 768; ++i) ASSERT_EQ(machine_dac()[i], 0) << i;
    }
}

// The fade-out's clock can run ahead of the loop's (ticks that arrive between the loop's test and
// the fade's read, as on a busy machine): a level below 0 is shown as black, never as a flash.
void racing_timer() {
    show_timer();
    if (effect_ticks > 20 * ticks_per_second) effect_ticks += 2;
    tick_samples.push_back({effect_ticks, machine_dac()[0]});
}

TEST_F(LogoEffect, ALateFadeOutReadStaysBlack) {
    std::memset(display_palette, 63, 768);
    machine_set_timer_rate(50);
    ticks_per_second = 50;
    tick_samples.clear();
    show_palette(0);
    show_timer = dos_get_vect(8);
    dos_set_vect(8, racing_timer);
    play_logo_effect();
    dos_set_vect(8, show_timer);
    bool falling = false;
    int previous = 63;
    for (const TickSample& s : tick_samples) {
        if (s.tick <= 20 * 50) continue;
        if (s.red < 63) falling = true;
        if (falling) {
            EXPECT_LE(s.red, previous) << "tick " << s.tick;
        }
        previous = s.red;
    }
    EXPECT_TRUE(falling);
    EXPECT_EQ(machine_dac()[0], 0);
}

}  // namespace
