// The bump-lit logo effect between the scenes.
#include "animation/logo_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "assets/textures.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"
#include "show/clock.h"
#include "show/music.h"
#include "show/palette.h"

uint8_t polar_map[64000][2];
int32_t polar_source[POLAR_RADII * 256];
int32_t radius_row[POLAR_RADII];
int32_t ripple_table[256 * 256];
uint8_t colour_brightness[256];

int32_t ripple_amplitude = 0;
int32_t ripple_phase = 0;
int32_t logo_rotation = 0;
float light_phase = 0.0f;
int32_t light_x = 0, light_y = 0;

alignas(16) uint8_t effect_buffer[64000];

namespace {
// Of warp_logo. Row r of polar_logo holds the picture points of radius r at angles 0..255,
// aux_buffer[polar_source[radius_row[r] + a]] at a, twice over (so that 256 angles from any one
// are in sequence), for the logo that polar_logo_of holds a copy of: they are looked up anew when
// aux_buffer is not that logo. A screen pixel at distance d and angle g shows the point that the
// cell d × 256 + g of warp_picture holds for this frame, the point of its rippled radius and
// turned angle: warp_cell is that cell for every pixel. Only the cells some pixel shows are
// filled; they lie in warp_span_count runs of angles, each of one distance (gaps of a few cells
// between two runs are filled too, so the runs are few). The runs are copied 16 bytes at a time,
// so both tables have 16 bytes to spare at their ends.
constexpr int32_t WARP_CELLS = POLAR_RADII * 256;
constexpr int32_t WARP_SPAN_GAP = 8;
constexpr int32_t POLAR_LOGO_ROW = 512;
uint8_t polar_logo[POLAR_RADII * POLAR_LOGO_ROW + 16];
uint8_t polar_logo_of[SCREEN_BYTES];
bool polar_logo_valid = false;
uint16_t warp_cell[SCREEN_BYTES];
uint8_t warp_picture[WARP_CELLS + 16];
struct WarpSpan {
    uint16_t distance, first, count;
};
WarpSpan warp_spans[WARP_CELLS / 2];
int32_t warp_span_count = 0;

// The runs of warp_picture that polar_map shows, from polar_map.
void build_warp_spans() {
    static bool shown[WARP_CELLS];
    std::fill(std::begin(shown), std::end(shown), false);
    for (int32_t p = 0; p < SCREEN_BYTES; ++p) {
        warp_cell[p] = static_cast<uint16_t>(polar_map[p][0] * 256 + polar_map[p][1]);
        shown[warp_cell[p]] = true;
    }
    warp_span_count = 0;
    for (int32_t d = 0; d < POLAR_RADII; ++d) {
        int32_t first = -1, last = -1;
        for (int32_t g = 0; g < 256; ++g) {
            if (!shown[d * 256 + g]) continue;
            if (first >= 0 && g - last - 1 > WARP_SPAN_GAP) {
                warp_spans[warp_span_count++] = {static_cast<uint16_t>(d), static_cast<uint16_t>(first),
                                                 static_cast<uint16_t>(last - first + 1)};
                first = -1;
            }
            if (first < 0) first = g;
            last = g;
        }
        if (first >= 0)
            warp_spans[warp_span_count++] = {static_cast<uint16_t>(d), static_cast<uint16_t>(first),
                                             static_cast<uint16_t>(last - first + 1)};
    }
}
}  // namespace

int polar_angle(float dx, float dy) {
    float theta;
    if (dy >= 0.0f) {
        if (dx == 0.0f)
            theta = static_cast<float>(M_PI / 2.0);
        else if (dx > 0.0f)
            theta = static_cast<float>(std::atan(static_cast<double>(dy / dx)));
        else
            theta = static_cast<float>(std::atan(static_cast<double>(dy / dx)) + M_PI);
    } else {
        if (dx == 0.0f)
            theta = static_cast<float>(3.0 * M_PI / 2.0);
        else if (dx < 0.0f)
            theta = static_cast<float>(std::atan(static_cast<double>(dy / dx)) + M_PI);
        else
            theta = static_cast<float>(std::atan(static_cast<double>(dy / dx)) + 2.0 * M_PI);
    }
    return static_cast<int>(theta * 180.0 / M_PI * 256.0 / 360.0);
}

void build_polar_tables() {
    for (int32_t y = 0; y < SCREEN_H; ++y) {
        for (int32_t x = 0; x < SCREEN_W; ++x) {
            const int32_t dx = x - SCREEN_CX, dy = y - SCREEN_CY;
            uint8_t* cell = polar_map[y * SCREEN_W + x];
            cell[0] = static_cast<uint8_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
            cell[1] = static_cast<uint8_t>(polar_angle(static_cast<float>(dx), static_cast<float>(dy)) % 256);
        }
    }
    for (int32_t a = 0; a < 256; ++a) {
        for (int32_t r = 0; r < POLAR_RADII; ++r) {
            const double theta = a * M_PI / 180.0 * 360.0 * 0.00390625;
            int32_t sx = static_cast<int32_t>(r * std::cos(theta) + 160.0);
            int32_t sy = static_cast<int32_t>(r * std::sin(theta) + 100.0);
            if (sx >= 320) sx = 639 - sx;
            if (sx < 0) sx = -sx;
            if (sy >= 200) sy = 399 - sy;
            if (sy < 0) sy = -sy;
            polar_source[r * 256 + a] = sx + sy * SCREEN_W;
        }
    }
    for (int32_t r = 0; r < POLAR_RADII; ++r) radius_row[r] = r * 256;
    build_warp_spans();
    polar_logo_valid = false;
}

void build_ripple_table() {
    for (int32_t j = 0; j < 256; ++j)
        for (int32_t i = 0; i < 256; ++i)
            ripple_table[j * 256 + i] = static_cast<int32_t>(j * std::sin(i * M_PI / 180.0 * 9.0 * 256.0 / 360.0));
}

void prepare_logo_effect() {
    build_polar_tables();
    build_ripple_table();
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = display_palette + i * 3;
        colour_brightness[i] = static_cast<uint8_t>(((c[0] + c[1] + c[2]) * 4) / 3);
    }
}

void music_swing() {
    const uint32_t d = (static_cast<uint32_t>(song_row) * 360u) / 64u;
    const double a = d * M_PI / 180.0;
    ripple_amplitude = static_cast<int32_t>(std::cos(a) * 5.0 + 12.0);
    logo_rotation = static_cast<int32_t>(std::sin(a) * 47.0);
    if (logo_rotation < 0) logo_rotation += 256;
}

void play_logo_effect() {
    effect_ticks = 0;
    sequence_ticks = 0;
    bool fade_done = false;
    const double length = ticks_per_second * LOGO_EFFECT_SECONDS;
    while (static_cast<double>(sequence_ticks) < length) {
        const int32_t t = effect_ticks;
        if (t < 2 * ticks_per_second) {
            show_palette(t * 64 / (2 * ticks_per_second));
        } else if (!fade_done) {
            show_palette(64);
            fade_done = true;
        }
        const int32_t u = effect_ticks;
        if (u > 20 * ticks_per_second) {
            // Ticks that came after the loop's test would give a level below 0: that is black.
            const int32_t level = static_cast<int32_t>((length - u) * 64.0 / (ticks_per_second * 1.4));
            show_palette(level < 0 ? 0 : level);
        }
        poll_music();
        music_swing();
        ripple_phase -= 1;
        if (ripple_phase < 0) ripple_phase += 256;
        warp_logo();
        light_logo();
        rep_movsd(screen_memory(), effect_buffer, SCREEN_DWORDS);
    }
}

void warp_logo() {
    if (!polar_logo_valid || std::memcmp(polar_logo_of, aux_buffer, SCREEN_BYTES) != 0) {
        for (int32_t r = 0; r < POLAR_RADII; ++r) {
            uint8_t* row = polar_logo + r * POLAR_LOGO_ROW;
            for (int32_t a = 0; a < 256; ++a) row[a] = row[a + 256] = aux_buffer[polar_source[radius_row[r] + a]];
        }
        std::memcpy(polar_logo_of, aux_buffer, SCREEN_BYTES);
        polar_logo_valid = true;
    }
    const int32_t* ripple = ripple_table + ripple_amplitude * 256;
    const int32_t rotation = logo_rotation;
    // The radius a pixel is taken from depends on its distance from the centre alone, and the
    // point on that radius on its angle alone: the cells that the pixels show are copied from
    // their radius's row of polar_logo, turned (the three folds keep every radius within 0..188),
    // then every pixel is copied from its cell. The runs are in the order of their cells, so the
    // bytes that a copy writes past the end of its run are written again by the run they belong to.
    for (int32_t n = 0; n < warp_span_count; ++n) {
        const WarpSpan span = warp_spans[n];
        const int32_t d = span.distance;
        int32_t r = d + ripple[(d + ripple_phase) & 255];
        if (r > 188) r = 376 - r;
        if (r < 0) r = -r;
        if (r > 188) r = 376 - r;
        const uint8_t* source = polar_logo + r * POLAR_LOGO_ROW + ((span.first + rotation) & 255);
        uint8_t* cells = warp_picture + d * 256 + span.first;
        for (int32_t k = 0; k < span.count; k += 16) std::memcpy(cells + k, source + k, 16);
    }
    gather_bytes(back_buffer, warp_picture, warp_cell, SCREEN_BYTES);
}

void light_logo() {
    light_phase = light_phase + 2.0f;
    light_x = static_cast<int32_t>(std::cos(light_phase / 13.0) * 66.0 + 160.0);
    light_y = static_cast<int32_t>(std::sin(light_phase / 23.0) * 66.0 + 100.0);
    rep_stosd(effect_buffer, 0, SCREEN_DWORDS);
    shade_light_spot();
}

// The spot as it is defined: column by column, each pixel lit by its offset from the light less
// the brightness gradient around it.
void shade_light_spot_plain() {
    const uint8_t* const B = back_buffer;
    uint8_t* const E = effect_buffer;
    const int32_t cx = light_x, cy = light_y;
    // Only columns and rows within 129 of the light can be lit.
    const int32_t x0 = cx - 129 < 0 ? 0 : cx - 129, x1 = cx + 129 > SCREEN_MAX_X ? SCREEN_MAX_X : cx + 129;
    const int32_t y0 = cy - 129 < 0 ? 0 : cy - 129, y1 = cy + 129 > SCREEN_MAX_Y ? SCREEN_MAX_Y : cy + 129;
    for (int32_t x = x0; x <= x1; ++x) {
        const int32_t dx = x - cx;
        for (int32_t y = y0; y <= y1; ++y) {
            const int32_t dy = y - cy;
            const int32_t p = y * SCREEN_W + x;
            // Neighbours beyond the frame are the pixel itself.
            const int32_t left = p > 0 ? p - 1 : p, right = p < SCREEN_BYTES - 1 ? p + 1 : p;
            const int32_t up = y > 0 ? p - SCREEN_W : p, down = y < SCREEN_MAX_Y ? p + SCREEN_W : p;
            const int32_t nx = colour_brightness[B[right]] - colour_brightness[B[left]];
            const int32_t ny = colour_brightness[B[down]] - colour_brightness[B[up]];
            const int32_t ex = std::abs(dx - nx), ey = std::abs(dy - ny);
            const int32_t lx = 127 - (ex < 127 ? ex : 127), ly = 127 - (ey < 127 ? ey : 127);
            const int32_t s = lx + ly;
            if (s > 128) E[p] = shade_table[B[p] * 64 + ((s - 128) >> 1)];
        }
    }
}

#ifdef __SSE2__
namespace {
// Scratch of shade_light_spot: the brightness of the pixels it reads, with one more before the
// frame's first pixel and after its last (each the brightness of that pixel itself).
uint8_t spot_brightness[1 + 64000 + 1];

// One row of the spot 16 columns at a time, for a row of 16 or more: the light levels in 16-bit
// lanes (every term lies within ±384), the shades looked up for the columns of which some are
// lit. here, above and below are the brightness of the row and of its neighbours (here[-1] and
// here[width] included), pixels and lit the row in the back buffer and in the effect buffer, dx0
// the first column's offset from the light and dy the row's. The last 16 columns are the row's
// last, whatever its width: columns drawn twice are drawn the same both times, as a pixel
// depends on the back buffer alone.
void shade_spot_row_sse2(const uint8_t* here, const uint8_t* above, const uint8_t* below, const uint8_t* pixels,
                         uint8_t* lit, int32_t dx0, int32_t dy, int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i most = _mm_set1_epi16(127), rim = _mm_set1_epi16(126), one = _mm_set1_epi16(1);
    const __m128i low_six = _mm_set1_epi16(63), unlit = _mm_set1_epi8(-1);
    const __m128i row_dy = _mm_set1_epi16(static_cast<int16_t>(dy));
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // Eight columns' levels: 0..63 lit, -1 not. With m = min(ex, 127) + min(ey, 127) the sum
    // lx + ly is 254 - m, so a pixel is lit when t = 126 - m is above 0, at level t >> 1.
    auto levels = [&](__m128i left, __m128i right, __m128i up, __m128i down, int32_t c) {
        __m128i ex = _mm_sub_epi16(_mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(dx0 + c)), lanes),
                                   _mm_sub_epi16(right, left));
        __m128i ey = _mm_sub_epi16(row_dy, _mm_sub_epi16(down, up));
        ex = _mm_max_epi16(ex, _mm_sub_epi16(zero, ex));
        ey = _mm_max_epi16(ey, _mm_sub_epi16(zero, ey));
        const __m128i t = _mm_sub_epi16(rim, _mm_add_epi16(_mm_min_epi16(ex, most), _mm_min_epi16(ey, most)));
        return _mm_or_si128(_mm_srai_epi16(t, 1), _mm_cmplt_epi16(t, one));
    };
    for (int32_t c = 0;; c += 16) {
        if (c > width - 16) c = width - 16;
        const __m128i left = load(here + c - 1), right = load(here + c + 1);
        const __m128i up = load(above + c), down = load(below + c);
        const __m128i first = levels(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(right, zero),
                                     _mm_unpacklo_epi8(up, zero), _mm_unpacklo_epi8(down, zero), c);
        const __m128i second = levels(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(right, zero),
                                      _mm_unpackhi_epi8(up, zero), _mm_unpackhi_epi8(down, zero), c + 8);
        const __m128i dark = _mm_cmpeq_epi8(_mm_packs_epi16(first, second), unlit);
        if (_mm_movemask_epi8(dark) != 0xFFFF) {
            const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + c));
            alignas(16) uint16_t entry[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(entry),
                            _mm_or_si128(_mm_slli_epi16(_mm_unpacklo_epi8(colours, zero), 6), _mm_and_si128(first, low_six)));
            _mm_store_si128(reinterpret_cast<__m128i*>(entry + 8),
                            _mm_or_si128(_mm_slli_epi16(_mm_unpackhi_epi8(colours, zero), 6), _mm_and_si128(second, low_six)));
            uint64_t low = 0, high = 0;
            for (int k = 0; k < 8; ++k) {
                low |= static_cast<uint64_t>(shade_table[entry[k]]) << (8 * k);
                high |= static_cast<uint64_t>(shade_table[entry[k + 8]]) << (8 * k);
            }
            const __m128i shades = _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low));
            __m128i* target = reinterpret_cast<__m128i*>(lit + c);
            const __m128i before = _mm_loadu_si128(target);
            _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(dark, before), _mm_andnot_si128(dark, shades)));
        }
        if (c == width - 16) break;
    }
}
}  // namespace

// The same spot row by row (a pixel of the effect buffer depends on the back buffer alone, so the
// order of the pixels does not change what is drawn), with the brightness of every pixel it reads
// looked up once.
void shade_light_spot() {
    const uint8_t* B = back_buffer;
    uint8_t* E = effect_buffer;
    // Only columns and rows within 129 of the light can be lit.
    const int32_t x0 = light_x - 129 < 0 ? 0 : light_x - 129;
    const int32_t x1 = light_x + 129 > SCREEN_MAX_X ? SCREEN_MAX_X : light_x + 129;
    const int32_t y0 = light_y - 129 < 0 ? 0 : light_y - 129;
    const int32_t y1 = light_y + 129 > SCREEN_MAX_Y ? SCREEN_MAX_Y : light_y + 129;
    if (x0 > x1 || y0 > y1) return;
    const int32_t width = x1 - x0 + 1;
    if (width < 16) {
        shade_light_spot_plain();
        return;
    }
    // The brightness of every pixel the gradients read, looked up once: on the rows from the one
    // above the spot to the one below it, from the pixel before its first column to the one after
    // its last, in the frame's linear layout (so a row's end runs on into the next row).
    const int32_t from_row = y0 > 0 ? y0 - 1 : 0, to_row = y1 < SCREEN_MAX_Y ? y1 + 1 : SCREEN_MAX_Y;
    uint8_t* const L = spot_brightness + 1;
    for (int32_t y = from_row; y <= to_row; ++y) {
        const int32_t first = std::max(y * SCREEN_W + x0 - 1, 0);
        const int32_t last = std::min(y * SCREEN_W + x1 + 1, SCREEN_BYTES - 1);
        gather_bytes(L + first, colour_brightness, B + first, last - first + 1);
    }
    // Neighbours that would lie outside the frame are the pixel itself.
    L[-1] = L[0];
    L[SCREEN_BYTES] = L[SCREEN_BYTES - 1];
    for (int32_t y = y0; y <= y1; ++y) {
        const int32_t row = y * SCREEN_W + x0;
        const uint8_t* here = L + row;
        const uint8_t* above = y > 0 ? here - SCREEN_W : here;
        const uint8_t* below = y < SCREEN_MAX_Y ? here + SCREEN_W : here;
        shade_spot_row_sse2(here, above, below, B + row, E + row, x0 - light_x, y - light_y, width);
    }
}
#else
void shade_light_spot() { shade_light_spot_plain(); }
#endif

void reset_logo_effect_state() {
    std::memset(polar_map, 0, sizeof polar_map);
    std::memset(polar_source, 0, sizeof polar_source);
    std::memset(radius_row, 0, sizeof radius_row);
    std::memset(ripple_table, 0, sizeof ripple_table);
    std::memset(colour_brightness, 0, sizeof colour_brightness);
    ripple_amplitude = ripple_phase = logo_rotation = 0;
    light_phase = 0.0f;
    light_x = light_y = 0;
    std::memset(effect_buffer, 0, sizeof effect_buffer);
    std::memset(polar_logo, 0, sizeof polar_logo);
    std::memset(polar_logo_of, 0, sizeof polar_logo_of);
    polar_logo_valid = false;
    std::memset(warp_cell, 0, sizeof warp_cell);
    std::memset(warp_picture, 0, sizeof warp_picture);
    std::memset(warp_spans, 0, sizeof warp_spans);
    warp_span_count = 0;
#ifdef __SSE2__
    std::memset(spot_brightness, 0, sizeof spot_brightness);
#endif
}
