// Triangle filler and light sprite.
//
// The filler walks all three edges on every row in 16.16 fixed point; each row's span runs
// from the leftmost to the rightmost edge crossing, both end columns included, and takes its
// texels by affine stepping between the texel coordinates found on those two edges. The spans
// of a triangle are found first, then drawn from the top row down.
//
// Both clip to the scenes' raster, raster_width × raster_height (320×200 at N = 1). At N× the
// screen coordinates are N times those of 320×200, so the 16-bit rule is taken at that scale:
// a corner's column and row, and their differences, must stand for values of 16 bits at
// 320×200 (divided by N, truncated toward zero), and the columns are stepped in 64 bits, which
// gives exactly the 32-bit walk wherever that one does not wrap. Texel coordinates are not
// scaled and keep their 16-bit rule at every N.
#include "render/triangle_filler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/asset_notes.h"
#include "assets/gif.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"

RasterTri raster_tri;
uint8_t flare_texture[64 * 64];

namespace {

// One edge of the triangle being filled: its rows and its x, u, v accumulators and steps, x in
// 64 bits (48.16), u and v in 32 (16.16).
struct FillerEdge {
    bool active;
    int32_t upper, lower;
    int64_t x, dx;
    uint32_t u, v;
    uint32_t du, dv;
};

constexpr int64_t SPRITE_SPAN = 258048;  // 63 × 4096

inline bool fits_16(int64_t value) { return value >= -32768 && value <= 32767; }

// The integer part of a 16.16 accumulator: its upper 16 bits as a signed value.
inline int32_t integer_part(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }
inline uint32_t to_fixed(int32_t value) { return static_cast<uint32_t>(value) << 16; }

// (difference × 65536) / divisor truncated toward zero, the difference taken in 16 bits. The
// quotient of -32768 × 65536 by -1 does not fit a signed word; its bit pattern is the step all
// the same.
inline uint32_t fixed_step(int32_t difference, int32_t divisor) {
    const int32_t dividend = static_cast<int32_t>(to_fixed(static_cast<int16_t>(difference)));
    return static_cast<uint32_t>(int64_t{dividend} / divisor);
}

// The step of a span's u or v: the 16.16 difference of its ends, taken in 32 bits (so that at
// whole texels its integer part is their 16-bit difference), divided by the span's width and
// truncated toward zero.
inline uint32_t span_step(uint32_t difference, int32_t width) {
    return static_cast<uint32_t>(int64_t{static_cast<int32_t>(difference)} / width);
}

// The step of a column: (difference × 65536) / divisor truncated toward zero, in 64 bits.
inline int64_t wide_step(int32_t difference, int32_t divisor) { return (int64_t{difference} * 65536) / divisor; }
inline int32_t wide_integer_part(int64_t fixed) { return static_cast<int32_t>(fixed >> 16); }

// Every coordinate of the block and every difference between two corners fits in 16 bits, the
// screen's at the raster's scale: at N× a value whose quotient by N, truncated toward zero, fits,
// that is one above -32769 N and below 32768 N.
bool block_in_range(const int32_t (&x)[3], const int32_t (&y)[3], const int32_t (&u)[3], const int32_t (&v)[3]) {
    const int64_t low = -32769 * int64_t{hires_factor}, high = 32768 * int64_t{hires_factor};
    auto fits_at_scale = [low, high](int64_t value) { return value > low && value < high; };
    for (int a = 0; a < 3; ++a) {
        const int b = a == 2 ? 0 : a + 1;
        if (!fits_at_scale(x[a]) || !fits_at_scale(y[a]) || !fits_16(u[a]) || !fits_16(v[a])) return false;
        if (!fits_at_scale(int64_t{x[b]} - x[a]) || !fits_at_scale(int64_t{y[b]} - y[a]) ||
            !fits_16(int64_t{u[b]} - u[a]) || !fits_16(int64_t{v[b]} - v[a]))
            return false;
    }
    return true;
}

}  // namespace

RasterSpan raster_spans[RASTER_MAX_H];
int32_t raster_span_count = 0;

void find_raster_spans() {
    raster_span_count = 0;
    const int32_t x[3] = {raster_tri.x0, raster_tri.x1, raster_tri.x2};
    const int32_t y[3] = {raster_tri.y0, raster_tri.y1, raster_tri.y2};
    const int32_t u[3] = {raster_tri.tu0, raster_tri.tu1, raster_tri.tu2};
    const int32_t v[3] = {raster_tri.tv0, raster_tri.tv1, raster_tri.tv2};
    // A block that 16-bit arithmetic would wrap is refused rather than drawn wrapped.
    if (!block_in_range(x, y, u, v)) return;

    // Vertical extent.
    int32_t ymin = y[0], ymax = y[0];
    for (int k = 1; k < 3; ++k) {
        if (y[k] < ymin) ymin = y[k];
        if (y[k] > ymax) ymax = y[k];
    }
    bool top_clipped = false;
    const int32_t max_x = raster_width - 1, max_y = raster_height - 1;
    if (ymax > max_y) ymax = max_y;
    if (ymin < 0) {
        top_clipped = true;
        ymin = 0;
    }
    if (ymax < 0 || ymin > max_y) return;

    // Edges: 0 from corner 2 to 0, 1 from 0 to 1, 2 from 1 to 2, each walked from its upper end.
    const int ends[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    FillerEdge edges[3];
    for (int k = 0; k < 3; ++k) {
        const int a = ends[k][0], b = ends[k][1];
        FillerEdge& e = edges[k];
        const int32_t dy = y[b] - y[a];
        e.active = dy != 0;
        if (!e.active) continue;
        const int top = dy >= 0 ? a : b;
        e.upper = dy >= 0 ? y[a] : y[b];
        e.lower = dy >= 0 ? y[b] : y[a];
        e.dx = wide_step(x[b] - x[a], dy);
        e.du = fixed_step(u[b] - u[a], dy);
        e.dv = fixed_step(v[b] - v[a], dy);
        e.x = int64_t{x[top]} * 65536;
        e.u = to_fixed(u[top]);
        e.v = to_fixed(v[top]);
        // Top clipping: an edge that starts above row 0 is brought to its values on row 0.
        if (top_clipped && e.upper < 0) {
            const uint32_t n = static_cast<uint32_t>(-e.upper);
            e.x += int64_t{n} * e.dx;
            e.u += n * e.du;
            e.v += n * e.dv;
        }
    }

    // Rows: the leftmost and the rightmost crossing of the edges active on each, the earlier
    // edge keeping its texel coordinates on a tie. At 320×200 a span's ends take whole texels (the
    // integer parts of the edges' u and v); on a finer raster they keep the edges' fractions, or
    // a texel's rounding, up to N pixels there, would make every straight line of a page ragged.
    const uint32_t texel_end = hires_factor == 1 ? 0xFFFF0000u : 0xFFFFFFFFu;
    for (int32_t row = ymin; row <= ymax; ++row) {
        int32_t left = raster_width, right = -1;
        uint32_t ul = 0, vl = 0, ur = 0, vr = 0;
        for (FillerEdge& e : edges) {
            if (!e.active || row < e.upper || row > e.lower) continue;
            const int32_t ex = wide_integer_part(e.x);
            if (ex < left) {
                left = ex;
                ul = e.u & texel_end;
                vl = e.v & texel_end;
            }
            if (ex > right) {
                right = ex;
                ur = e.u & texel_end;
                vr = e.v & texel_end;
            }
            e.x += e.dx;
            e.u += e.du;
            e.v += e.dv;
        }
        // A row whose crossings meet in one column has no pixel.
        if (left >= right) continue;
        // The span, both ends included, within the frame.
        const int32_t width = right - left;
        RasterSpan& span = raster_spans[raster_span_count];
        span.row = row;
        span.du = span_step(ur - ul, width);
        span.dv = span_step(vr - vl, width);
        span.u = ul;
        span.v = vl;
        const int32_t first = left < 0 ? 0 : left, last = right > max_x ? max_x : right;
        if (first > last) continue;
        if (left < 0) {
            const uint32_t n = static_cast<uint32_t>(-left);
            span.u += n * span.du;
            span.v += n * span.dv;
        }
        span.first = first;
        span.count = last - first + 1;
        ++raster_span_count;
    }
}

void fill_textured_triangle() {
    find_raster_spans();
    const uint8_t* const texture = raster_tri.texture;
    for (int32_t k = 0; k < raster_span_count; ++k) {
        const RasterSpan span = raster_spans[k];
        uint8_t* const dest = raster_target + raster_width * span.row + span.first;
        uint32_t u = span.u, v = span.v;
        for (int32_t i = 0; i < span.count; ++i) {
            dest[i] = texture[integer_part(u) + SCREEN_W * integer_part(v)];
            u += span.du;
            v += span.dv;
        }
    }
}

void draw_light_sprite(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Widths, heights and clipped starts are taken in 64 bits: a rectangle far off the frame
    // starts exactly where its unclipped self would be, always inside the 64×64 sprite.
    const int64_t w = int64_t{x1} - x0, h = int64_t{y1} - y0;
    if (w == 0 || h == 0) return;
    const int64_t du = SPRITE_SPAN / w, dv = SPRITE_SPAN / h;
    int64_t top = y0, bottom = y1, left = x0, right = x1;
    int64_t v = 0, u_start = 0;
    if (top < 0) {
        v = -top * SPRITE_SPAN / h;
        top = 0;
    }
    if (bottom > raster_height) bottom = raster_height;
    if (left < 0) {
        u_start = -left * SPRITE_SPAN / w;
        left = 0;
    }
    if (right > raster_width) right = raster_width;
    // The step is added before each sample; colour 0 leaves the pixel as it is.
    for (int64_t r = 0; r < bottom - top; ++r) {
        v += dv;
        const uint8_t* sprite_row = flare_texture + (v >> 12) * 64;
        uint8_t* dest = back_buffer + row_offset[top + r] + left;
        int64_t u = u_start;
        for (int64_t c = 0; c < right - left; ++c) {
            u += du;
            const uint8_t texel = sprite_row[u >> 12];
            if (texel != 0) dest[c] = texel;
        }
    }
}

void load_flare_texture() {
    static uint8_t picture[64 * 64];
    std::memset(flare_texture, 0, sizeof flare_texture);
    FILE* file = dos_fopen("textures\\flare.gif", "rb");
    if (!file) {
        note_asset("textures\\flare.gif", file_fault(errno), "the lights are not drawn");
        return;
    }
    // Only a 64×64 picture is taken: the logical screen size is in bytes 6..9.
    uint8_t header[10];
    bool square = std::fread(header, 1, sizeof header, file) == sizeof header &&
                  (header[6] | header[7] << 8) == 64 && (header[8] | header[9] << 8) == 64;
    const int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    if (!square) {
        note_asset("textures\\flare.gif", error ? file_fault(error) : "not a 64x64 picture", "the lights are not drawn");
        return;
    }
    if (load_picture("textures\\flare.gif", picture, sizeof picture, 0))
        std::memcpy(flare_texture, picture, sizeof flare_texture);
}

void reset_triangle_filler_state() {
    std::memset(&raster_tri, 0, sizeof raster_tri);
    std::memset(flare_texture, 0, sizeof flare_texture);
    std::memset(raster_spans, 0, sizeof raster_spans);
    raster_span_count = 0;
}
