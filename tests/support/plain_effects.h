// The logo warp and the lens window as they are defined, a pixel at a time in the defined order:
// the oracles that the faster product code is checked against, and its peers in bench_effects.
// Header only, so that the benchmarks share it with the tests.
#pragma once

#include <cstdint>

#include "animation/logo_effect.h"
#include "render/frame_buffers.h"
#include "render/lens.h"
#include "show/timeline.h"

namespace plain {

// warp_logo: every pixel of back_buffer from the picture in aux_buffer, at its rippled radius
// (folded back into 0..188) and its turned angle.
inline void warp_logo() {
    const int32_t* const ripple = ripple_table + ripple_amplitude * 256;
    const int32_t phase = ripple_phase, rotation = logo_rotation;
    for (int32_t p = 0; p < SCREEN_BYTES; ++p) {
        const int32_t d = polar_map[p][0], g = polar_map[p][1];
        int32_t r = d + ripple[(d + phase) & 255];
        if (r > 188) r = 376 - r;
        if (r < 0) r = -r;
        if (r > 188) r = 376 - r;
        const int32_t a = (g + rotation) & 255;
        back_buffer[p] = aux_buffer[polar_source[radius_row[r] + a]];
    }
}

// draw_lens_window: column by column, each pixel of the window from the picture pixel that the
// lens tables give it, the window's position clamped as the product clamps it.
inline void draw_lens_window() {
    const int32_t wx = lens_x < 0 ? 0 : (lens_x > LENS_MAX_X ? LENS_MAX_X : lens_x);
    const int32_t wy = lens_y < 0 ? 0 : (lens_y > LENS_MAX_Y ? LENS_MAX_Y : lens_y);
    uint8_t* const screen = frame_buffer + wx;
    const uint8_t* const picture = final_picture + wx;
    for (int32_t i = 0; i < LENS_SIZE; ++i) {
        for (int32_t j = 0; j < LENS_SIZE; ++j) {
            const int32_t k = row_times_256[j] + i;
            screen[row_offset[wy + j] + i] = picture[row_offset[wy + lens_src_y[k]] + lens_src_x[k]];
        }
    }
}

}  // namespace plain
