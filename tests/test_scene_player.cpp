// The two scene players on the virtual clock: fades, the frame mapping, every key, the pause,
// the 46-second end of the second scene and the greetings chosen by the music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/greetings.h"
#include "animation/scene_player.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/textures.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/sound_kit.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "show/clock.h"
#include "show/music.h"
#include "show/palette.h"
#include "show/timeline.h"
#include "support/fingerprint.h"
#include "support/run_program.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

constexpr uint8_t SC_SPACE = 0x39, SC_P = 0x19, SC_O = 0x18, SC_I = 0x17, SC_LEFT = 0x4B, SC_RIGHT = 0x4D,
                  SC_PAD_PLUS = 0x4E, SC_PAD_MINUS = 0x4A;

// ---- A timer hook: keys at set times, and what the show's state was at every tick ----------

struct KeyAt {
    double at;  // seconds after the scene was started
    uint8_t code;
    bool pressed;
};

struct TickSample {
    double time;
    int32_t ticks;
    float frame;
    int position, row;
    uint64_t picture;  // hash of the screen and the DAC, when asked for
};

InterruptHandler show_timer = nullptr;
std::vector<KeyAt> schedule;
size_t next_key = 0;
double run_start = 0.0;
bool sampling = false, hashing = false;
std::vector<TickSample> samples;

void test_timer() {
    show_timer();
    if (!sampling) return;
    const double t = machine_time() - run_start;
    while (next_key < schedule.size() && schedule[next_key].at <= t) {
        machine_key_event(schedule[next_key].code, schedule[next_key].pressed, false);
        ++next_key;
    }
    KitPlayerInfo info{};
    kit_get_info(&info);
    uint64_t h = 0;
    if (hashing) h = fingerprint(machine_dac(), 768, fingerprint(screen_memory(), SCREEN_BYTES));
    samples.push_back({t, effect_ticks, scene_frame, info.position, info.row, h});
}

void settle() {
    for (int i = 0; i < 3; ++i) cpu_halt();
}

// ---- The scene: a camera moving past a textured square (beyond the near plane), and a light ------------------------

void build_scene() {
    object_count = 1;
    total_vertices = 5;
    total_faces = 3;
    last_face = 2;
    SceneObject& o = scene_objects[0];
    o = {};
    o.first_vertex = 0;
    o.end_vertex = 4;
    o.vertex_count = 4;
    o.first_face = 0;
    o.end_face = 2;
    o.face_count = 2;
    o.centre = {0.0f, 0.0f, 0.0f};
    std::strcpy(o.name, "square");
    scene_vertices[0] = {-4000.0f, 0.0f, -4000.0f};
    scene_vertices[1] = {4000.0f, 0.0f, -4000.0f};
    scene_vertices[2] = {4000.0f, 0.0f, 4000.0f};
    scene_vertices[3] = {-4000.0f, 0.0f, 4000.0f};
    map_coords[0] = {0, 0};
    map_coords[1] = {319, 0};
    map_coords[2] = {319, 199};
    map_coords[3] = {0, 199};
    scene_faces[0] = {{0, 1, 2}, FACE_TRIANGLE, 0};
    scene_faces[1] = {{0, 2, 3}, FACE_TRIANGLE, 0};
    light_count = 1;
    light_vertex[0] = 4;
    scene_vertices[4] = {0.0f, 500.0f, 1500.0f};
    scene_faces[2] = {{4, 4, 4}, FACE_LIGHT, 0};
    light_last_key[0] = 0;
    object_last_key[0] = 0;

    const Vec3 eye[3] = {{0.0f, -30.0f, 0.0f}, {4.0f, -25.0f, 1.5f}, {0.0f, -20.0f, 0.0f}};
    const uint16_t frames[3] = {0, 50, 100};
    for (int k = 0; k < 3; ++k) {
        camera_track[k] = {};
        camera_track[k].value = eye[k];
        camera_track[k].frame = frames[k];
    }
    camera_last_key = 2;
    target_track[0] = {};
    target_track[0].value = {0.0f, 0.0f, 0.0f};
    target_last_key = 0;
    first_frame = 0;
    frame_span = 100.0f;
}

// The picture page: no texel of colour 1, which the greetings use.
void fill_page() {
    for (int v = 0; v < SCREEN_H; ++v)
        for (int u = 0; u < SCREEN_W; ++u)
            picture_pages[v * SCREEN_W + u] = static_cast<uint8_t>(16 + ((u / 20 + v / 20) & 15));
}

class ScenePlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        static std::string dir = make_temp_dir();
        S3mFixture module;
        module.orders.assign(40, 0);
        for (size_t i = 0; i < module.orders.size(); ++i) module.orders[i] = static_cast<uint8_t>(i % 2);
        write_s3m(dir, "lumo-mx.s3m", module);
        start_test_machine(dir.c_str());
        start_music("lumo-mx.s3m", 's');
        start_show();
        show_timer = dos_get_vect(8);
        dos_set_vect(8, test_timer);
    }
    void SetUp() override {
        build_scene();
        fill_page();
        std::memset(display_palette, 63, sizeof display_palette);
        std::memset(font_glyphs, 0xFF, sizeof font_glyphs);
        scene_number = 1;
        scene_length_factor = 52.6;
        near_plane = 60.0f;
        depth_scale = 1.0f / 156.0f;
        light_size = 10000;
        music_volume = 32;
        set_music_volume(32);
        set_song_position(0);
        schedule.clear();
        samples.clear();
        samples.reserve(8192);
    }
    void TearDown() override {
        sampling = false;
        for (uint8_t code : {SC_SPACE, SC_P, SC_O, SC_I, SC_LEFT, SC_RIGHT, SC_PAD_PLUS, SC_PAD_MINUS})
            machine_key_event(code, false, false);
        settle();
    }
    // Runs a scene player with the key schedule; returns its length in seconds.
    static double run(void (*player)(), std::vector<KeyAt> keys = {}) {
        schedule = std::move(keys);
        next_key = 0;
        samples.clear();
        run_start = machine_time();
        sampling = true;
        player();
        sampling = false;
        return machine_time() - run_start;
    }
};

// The red component of entry 0 that each show_palette wrote: 63 × level >> 6.
std::vector<int> traced_levels() {
    const PortWrite* w;
    size_t n = machine_port_trace(&w);
    std::vector<int> reds;
    for (size_t i = 0; i + 1 < n; ++i)
        if (w[i].port == 0x3C8 && w[i].value == 0 && w[i + 1].port == 0x3C9) reds.push_back(w[i + 1].value);
    return reds;
}

TEST_F(ScenePlayer, SpaceInTheFirstFrameEndsSceneOneOnly) {
    machine_key_event(SC_SPACE, true, false);
    const uint64_t before = machine_presented_frames();
    run(play_scene_1);
    EXPECT_EQ(machine_presented_frames() - before, 1u);
    EXPECT_FALSE(key_held(KEY_SPACE));
    // Space is still held on the keyboard, but its entry was taken: the second scene runs.
    scene_number = 2;
    scene_length_factor = 52.0;
    const double seconds = run(play_scene_2);
    EXPECT_GE(effect_ticks, 46 * ticks_per_second);
    EXPECT_NEAR(seconds, 46.0, 0.1);
}

TEST_F(ScenePlayer, SceneOneRunsItsLengthWithBothFades) {
    machine_clear_port_trace();
    machine_trace_ports(true);
    const double seconds = run(play_scene_1);
    machine_trace_ports(false);
    EXPECT_NEAR(seconds, 52.6, 0.05);
    EXPECT_GE(static_cast<float>(effect_ticks), scene_length);
    EXPECT_EQ(scene_length, 52.6f * ticks_per_second);

    const std::vector<int> reds = traced_levels();
    ASSERT_GT(reds.size(), 20u);
    EXPECT_EQ(reds.front(), 0);
    EXPECT_EQ(reds.back(), 0);
    // Up to the full palette, written once, then only the fade-out, down to 0.
    size_t full = 0;
    while (full < reds.size() && reds[full] != 63) {
        ASSERT_LE(full == 0 ? 0 : reds[full - 1], reds[full]);
        ++full;
    }
    ASSERT_LT(full, reds.size());
    for (size_t i = full + 1; i < reds.size(); ++i) {
        ASSERT_LT(reds[i], 63);
        ASSERT_LE(reds[i], reds[i - 1]);
    }
    // The fade-in takes 2 s of frames, the fade-out the last 2 s: about 140 frames each.
    EXPECT_NEAR(static_cast<double>(full), 140.0, 3.0);
    EXPECT_NEAR(static_cast<double>(reds.size() - full - 1), 140.0, 3.0);
}

TEST_F(ScenePlayer, SceneFrameStretchesTheFileRangeOverTheScene) {
    run(play_scene_1);
    ASSERT_FALSE(samples.empty());
    const float length = 52.6f * ticks_per_second;
    for (size_t i = 1; i < samples.size(); ++i) {
        // The frame set at a tick's frame lies at most one display frame behind that tick.
        const float expected = 100.0f * samples[i].ticks / length;
        ASSERT_LE(samples[i].frame, expected + 1e-3f);
        ASSERT_GE(samples[i].frame, expected - 100.0f * 3 / length);
    }
    EXPECT_NEAR(samples.back().frame, 100.0f, 0.1f);
    // The last frame shows the textured square.
    int textured = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) textured += back_buffer[i] >= 16;
    EXPECT_GT(textured, 2000);
    // The camera followed its track to its last key.
    EXPECT_NEAR(camera_eye.y, -20000.0f, 10.0f);
}

TEST_F(ScenePlayer, AtHiresFourBothScenesTakeTheTicksAndFramesTheyTakeAtOne) {
    // On the virtual clock the finer raster costs no time of the show's: the same frames at the
    // same ticks, the same number presented, the greetings line drawn over the second.
    struct Run {
        uint64_t presented;
        std::vector<std::pair<int32_t, float>> ticks;
    };
    auto play = [](void (*player)(), int32_t n) {
        set_hires_factor(n);
        set_song_position(32);
        const uint64_t before = machine_presented_frames();
        run(player);
        Run r{machine_presented_frames() - before, {}};
        for (const TickSample& t : samples) r.ticks.emplace_back(t.ticks, t.frame);
        set_hires_factor(1);
        return r;
    };
    for (int scene = 1; scene <= 2; ++scene) {
        scene_number = static_cast<uint8_t>(scene);
        scene_length_factor = scene == 1 ? 52.6 : 52.0;
        void (*player)() = scene == 1 ? play_scene_1 : play_scene_2;
        const Run one = play(player, 1), four = play(player, 4);
        EXPECT_GT(one.presented, 3000u) << "scene " << scene;
        EXPECT_EQ(four.presented, one.presented) << "scene " << scene;
        EXPECT_EQ(four.ticks, one.ticks) << "scene " << scene;
    }
}

TEST_F(ScenePlayer, PauseFreezesTheSceneWhileTheMusicPlaysOn) {
    const double seconds = run(play_scene_1, {{5.0, SC_P, true}, {5.1, SC_P, false}, {8.0, SC_P, true}, {8.1, SC_P, false}});
    EXPECT_NEAR(seconds, 52.6 + 3.0, 0.1);
    const TickSample* first = nullptr;
    const TickSample* last = nullptr;
    for (const TickSample& s : samples) {
        if (s.time > 5.05 && s.time < 7.99) {
            if (!first) first = &s;
            last = &s;
            ASSERT_EQ(s.frame, first->frame) << "at " << s.time;
        }
    }
    ASSERT_TRUE(first && last);
    EXPECT_NEAR(first->frame, 100.0f * 5.0f / 52.6f, 0.1f);
    // The music moved on by about 3 seconds: 50 rows at 3 ticks a row.
    const int rows = (last->position - first->position) * 64 + (last->row - first->row);
    EXPECT_NEAR(rows, 49, 2);
    // After the pause the frame goes on from where it stood.
    for (const TickSample& s : samples) {
        if (s.time > 8.05) {
            EXPECT_GE(s.frame, first->frame);
            EXPECT_LT(s.frame, first->frame + 0.1f);
            break;
        }
    }
}

TEST_F(ScenePlayer, VolumeKeysActEveryFrameWithinTheirRange) {
    run(play_scene_1, {{0.0, SC_PAD_PLUS, true}, {1.5, SC_PAD_PLUS, false}, {1.6, SC_SPACE, true}});
    EXPECT_EQ(music_volume, 63);
    machine_key_event(SC_SPACE, false, false);
    settle();
    run(play_scene_1, {{0.0, SC_PAD_MINUS, true}, {0.2, SC_PAD_MINUS, false}, {0.2, SC_SPACE, true}});
    EXPECT_EQ(music_volume, 63 - 14);  // one step for each of the 14 frames in 0.2 s
    machine_key_event(SC_SPACE, false, false);
    settle();
    scene_number = 2;
    run(play_scene_2, {{0.0, SC_PAD_MINUS, true}, {1.5, SC_PAD_MINUS, false}, {1.6, SC_SPACE, true}});
    EXPECT_EQ(music_volume, 0);
}

TEST_F(ScenePlayer, ArrowsMoveTheSongPositionAndWrap) {
    struct Case {
        int from;
        uint8_t key;
        int to;
        bool left_set;
    };
    // 40 order entries: positions above 38 wrap to 0.
    const Case cases[] = {
        {38, SC_RIGHT, 0, false}, {37, SC_RIGHT, 38, false}, {5, SC_LEFT, 4, false}, {0, SC_LEFT, 0, true}};
    for (const Case& c : cases) {
        set_song_position(c.from);
        machine_key_event(c.key, true, false);
        machine_key_event(SC_SPACE, true, false);
        run(play_scene_1);
        EXPECT_EQ(song_position, c.to) << c.from;
        KitPlayerInfo info{};
        kit_get_info(&info);
        EXPECT_EQ(info.position, c.to) << c.from;
        EXPECT_EQ(key_held(c.key == SC_RIGHT ? KEY_RIGHT : KEY_LEFT), c.left_set) << c.from;
        machine_key_event(c.key, false, false);
        machine_key_event(SC_SPACE, false, false);
        settle();
    }
}

TEST_F(ScenePlayer, SceneTwoIgnoresTheFirstScenesKeys) {
    scene_number = 2;
    set_song_position(5);
    for (uint8_t code : {SC_RIGHT, SC_O, SC_I, SC_P}) machine_key_event(code, true, false);
    run(play_scene_2, {{0.3, SC_SPACE, true}});
    EXPECT_EQ(light_size, 10000);
    EXPECT_EQ(song_position, 5);
    EXPECT_LT(machine_time() - run_start, 0.5);  // no pause either
}

TEST_F(ScenePlayer, LightSizeKeys) {
    struct Case {
        int32_t from;
        uint8_t key;
        int32_t to;
        bool still_set;
    };
    const Case cases[] = {{10000, SC_O, 10800, false},
                          {10000, SC_I, 9200, false},
                          {5001, SC_I, 4201, false},
                          {5000, SC_I, 5000, true}};
    for (const Case& c : cases) {
        light_size = c.from;
        machine_key_event(c.key, true, false);
        machine_key_event(SC_SPACE, true, false);
        run(play_scene_1);
        EXPECT_EQ(light_size, c.to) << c.from;
        EXPECT_EQ(key_held(c.key == SC_O ? KEY_O : KEY_I), c.still_set) << c.from;
        machine_key_event(c.key, false, false);
        machine_key_event(SC_SPACE, false, false);
        settle();
    }
}

// Pixels of colour 1 on row 100 of the back buffer: the greetings line with a solid font.
int greeting_pixels() {
    int n = 0;
    for (int x = 0; x < SCREEN_W; ++x) n += back_buffer[100 * SCREEN_W + x] == 1;
    return n;
}

TEST_F(ScenePlayer, GreetingsFollowTheMusicFromOrder32) {
    scene_number = 2;
    scene_length_factor = 52.0;
    set_song_position(31);
    run(play_scene_2, {{0.5, SC_SPACE, true}});
    EXPECT_EQ(song_position, 31);
    EXPECT_EQ(greeting_pixels(), 0);
    machine_key_event(SC_SPACE, false, false);
    settle();

    set_song_position(33);
    run(play_scene_2, {{1.0, SC_SPACE, true}});
    ASSERT_EQ(song_position, 33);
    const int line = (33 - 32) * 8 + song_row / 8;
    EXPECT_EQ(greeting_pixels(), text_length(greetings[line]) * 24) << "line " << line;
    EXPECT_GT(song_row, 8);
}

TEST_F(ScenePlayer, SceneTwoEndsAfter46SecondsWithItsFadeOut) {
    scene_number = 2;
    scene_length_factor = 52.0;
    machine_clear_port_trace();
    machine_trace_ports(true);
    const double seconds = run(play_scene_2);
    machine_trace_ports(false);
    EXPECT_NEAR(seconds, 46.0, 0.05);
    EXPECT_NEAR(samples.back().frame, 100.0f * 46.0f / 52.0f, 0.1f);
    const std::vector<int> reds = traced_levels();
    ASSERT_FALSE(reds.empty());
    EXPECT_EQ(reds.back(), 0);
    size_t full = 0;
    while (full < reds.size() && reds[full] != 63) ++full;
    ASSERT_LT(full, reds.size());
    EXPECT_NEAR(static_cast<double>(reds.size() - full - 1), 140.0, 3.0);
}

// ---- The same frames twice -------------------------------------------------------------------

// Run in a child process of its own (so that every run starts on the same clock): plays scene
// 1 and prints a hash of the screen and the DAC at every tick.
TEST_F(ScenePlayer, DISABLED_WholeSceneFrameHashes) {
    hashing = true;
    run(play_scene_1);
    hashing = false;
    uint64_t h = FINGERPRINT_START;
    for (const TickSample& s : samples) h = fingerprint(&s.picture, 8, h);
    std::printf("frames %zu hash %016llx\n", samples.size(), static_cast<unsigned long long>(h));
}

TEST(SceneDeterminism, AWholeSceneGivesTheSameFramesTwice) {
    const std::string command = std::string("test_scene_player") +
                                " --gtest_also_run_disabled_tests --gtest_filter=ScenePlayer.DISABLED_WholeSceneFrameHashes";
    auto hash_line = [](const std::string& out) {
        size_t at = out.find("frames ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    ProgramResult first = run_program(command);
    ProgramResult second = run_program(command);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_FALSE(hash_line(first.out).empty());
    EXPECT_EQ(hash_line(first.out), hash_line(second.out));
}

}  // namespace
