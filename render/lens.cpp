// The lens window over the 640x480 logo.
#include "render/lens.h"

#include <cmath>

#include "render/frame_buffers.h"
#include "show/timeline.h"

int32_t lens_src_x[LENS_SIZE * LENS_SIZE];
int32_t lens_src_y[LENS_SIZE * LENS_SIZE];
int32_t row_times_256[LENS_SIZE];

void build_lens_tables() {
    for (int32_t i = 0; i < LENS_SIZE; ++i) {
        for (int32_t j = 0; j < LENS_SIZE; ++j) {
            const int32_t k = j * LENS_SIZE + i;
            lens_src_x[k] = i;
            lens_src_y[k] = j;
            const int32_t d = (LENS_CENTRE - i) * (LENS_CENTRE - i) + (LENS_CENTRE - j) * (LENS_CENTRE - j);
            const float r = d == 0 ? 0.0f : std::sqrt(static_cast<float>(d));
            if (r >= LENS_RADIUS) continue;
            const double s = std::sin(r * 90.0 / 100.0 * M_PI / 180.0);
            lens_src_x[k] = static_cast<int32_t>((i - LENS_CENTRE) * s + 128.0);
            lens_src_y[k] = static_cast<int32_t>((j - LENS_CENTRE) * s + 128.0);
        }
    }
    for (int32_t y = 0; y < 480; ++y) row_offset[y] = y * 640;
    for (int32_t j = 0; j < LENS_SIZE; ++j) row_times_256[j] = j * 256;
}

void draw_lens_window() {
    // The window must lie wholly inside the frame: a position past an edge is moved back to it.
    const int32_t wx = lens_x < 0 ? 0 : (lens_x > LENS_MAX_X ? LENS_MAX_X : lens_x);
    const int32_t wy = lens_y < 0 ? 0 : (lens_y > LENS_MAX_Y ? LENS_MAX_Y : lens_y);
    uint8_t* screen = frame_buffer + wx;
    const uint8_t* picture = final_picture + wx;
    // Row by row: each pixel of the window is written once from the untouched picture, so the
    // order of the pixels does not change what is drawn; along a row the stores are in sequence.
    for (int32_t j = 0; j < LENS_SIZE; ++j) {
        uint8_t* line = screen + row_offset[wy + j];
        const int32_t* src_x = lens_src_x + row_times_256[j];
        const int32_t* src_y = lens_src_y + row_times_256[j];
        for (int32_t i = 0; i < LENS_SIZE; ++i) line[i] = picture[row_offset[wy + src_y[i]] + src_x[i]];
    }
}
