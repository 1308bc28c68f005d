// The lens window over the 640x480 logo.
#include "render/lens.h"

#include <cmath>
#include <cstring>

#include "render/frame_buffers.h"
#include "show/timeline.h"

int32_t lens_src_x[LENS_SIZE * LENS_SIZE];
int32_t lens_src_y[LENS_SIZE * LENS_SIZE];
int32_t row_times_256[LENS_SIZE];

namespace {
constexpr int32_t LENS_FRAME_W = 640;
// Of draw_lens_window. On window row j the lens moves the pixels of columns lens_first[j] to
// lens_last[j] (a row that it leaves alone has first past last); every other pixel of the row
// shows the picture pixel under it. Those columns' picture pixels, as offsets from the start of
// the window's row in the picture, follow each other in lens_offset, row j's from lens_start[j].
int32_t lens_first[LENS_SIZE], lens_last[LENS_SIZE], lens_start[LENS_SIZE];
int16_t lens_offset[LENS_SIZE * LENS_SIZE];
}  // namespace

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
    for (int32_t y = 0; y < 480; ++y) row_offset[y] = y * LENS_FRAME_W;
    for (int32_t j = 0; j < LENS_SIZE; ++j) row_times_256[j] = j * 256;
    // Inside the disc a pixel moves at most 17 columns and rows (r - r sin(0.9r°) peaks near
    // r = 35), so every offset fits in 16 bits.
    int32_t start = 0;
    for (int32_t j = 0; j < LENS_SIZE; ++j) {
        int32_t first = LENS_SIZE, last = -1;
        for (int32_t i = 0; i < LENS_SIZE; ++i) {
            const int32_t k = j * LENS_SIZE + i;
            if (lens_src_x[k] == i && lens_src_y[k] == j) continue;
            if (first > i) first = i;
            last = i;
        }
        lens_first[j] = first;
        lens_last[j] = last;
        lens_start[j] = start;
        for (int32_t i = first; i <= last; ++i) {
            const int32_t k = j * LENS_SIZE + i;
            lens_offset[start++] = static_cast<int16_t>((lens_src_y[k] - j) * LENS_FRAME_W + lens_src_x[k]);
        }
    }
}

void draw_lens_window() {
    // The window must lie wholly inside the frame: a position past an edge is moved back to it.
    const int32_t wx = lens_x < 0 ? 0 : (lens_x > LENS_MAX_X ? LENS_MAX_X : lens_x);
    const int32_t wy = lens_y < 0 ? 0 : (lens_y > LENS_MAX_Y ? LENS_MAX_Y : lens_y);
    uint8_t* screen = frame_buffer + wx;
    const uint8_t* picture = final_picture + wx;
    // Row by row: each pixel of the window is written once from the untouched picture, so the
    // order of the pixels does not change what is drawn. Outside the columns that the lens moves
    // the row is the picture's own; within them each pixel is taken from its offset.
    for (int32_t j = 0; j < LENS_SIZE; ++j) {
        uint8_t* line = screen + row_offset[wy + j];
        const uint8_t* source = picture + row_offset[wy + j];
        const int32_t first = lens_first[j], last = lens_last[j];
        if (first > last) {
            std::memcpy(line, source, LENS_SIZE);
            continue;
        }
        std::memcpy(line, source, first);
        gather_bytes(line + first, source, lens_offset + lens_start[j], last - first + 1);
        std::memcpy(line + last + 1, source + last + 1, LENS_SIZE - 1 - last);
    }
}

void reset_lens_state() {
    std::memset(lens_src_x, 0, sizeof lens_src_x);
    std::memset(lens_src_y, 0, sizeof lens_src_y);
    std::memset(row_times_256, 0, sizeof row_times_256);
    std::memset(lens_first, 0, sizeof lens_first);
    std::memset(lens_last, 0, sizeof lens_last);
    std::memset(lens_start, 0, sizeof lens_start);
    std::memset(lens_offset, 0, sizeof lens_offset);
}
