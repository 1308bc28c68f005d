// Triangle filler and light sprite.
//
// The filler walks all three edges on every row in 16.16 fixed point; each row's span runs
// from the leftmost to the rightmost edge crossing, both end columns included, and takes its
// texels by affine stepping between the texel coordinates found on those two edges.
#include "render/triangle_filler.h"

#include <cstdio>
#include <cstring>

#include "assets/gif.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"

RasterTri raster_tri;
alignas(16) uint8_t flare_texture[64 * 64];

namespace {

// One edge of the triangle being filled: its rows and its x, u, v accumulators and steps.
struct FillerEdge {
    int32_t active;
    int32_t upper, lower;
    uint32_t x, u, v;
    uint32_t dx, du, dv;
};

constexpr int32_t SPRITE_SPAN = 258048;  // 63 × 4096

inline bool fits_16(int32_t value) { return value >= -32768 && value <= 32767; }
inline bool fits_16(int64_t value) { return value >= -32768 && value <= 32767; }

// The integer part of a 16.16 accumulator: its upper 16 bits as a signed value.
inline int32_t integer_part(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }
inline uint32_t to_fixed(int32_t value) { return static_cast<uint32_t>(value) << 16; }

// (difference × 65536) / divisor truncated toward zero, as a 16.16 step, for a 16-bit
// difference and divisor. The quotient is taken in double precision: for a dividend below 2^31
// and a divisor below 2^16 its rounding error (under 2^-21) is smaller than the distance of any
// inexact quotient from an integer (at least 2^-16), so truncating it gives the integer
// quotient, and no divide instruction is needed. The quotient of -32768 × 65536 by -1 does not
// fit a signed word; its bit pattern is the right step all the same.
inline uint32_t fixed_step(int32_t difference, int32_t divisor) {
    const double q = static_cast<double>(difference * 65536) / static_cast<double>(divisor);
    return static_cast<uint32_t>(static_cast<int64_t>(q));
}

// Every coordinate of the block and every difference between two corners fits in 16 bits.
bool block_in_range(const int32_t (&x)[3], const int32_t (&y)[3], const int32_t (&u)[3],
                    const int32_t (&v)[3]) {
    for (int k = 0; k < 3; ++k) {
        if (!fits_16(x[k]) || !fits_16(y[k]) || !fits_16(u[k]) || !fits_16(v[k])) return false;
    }
    for (int a = 0; a < 3; ++a) {
        int b = a == 2 ? 0 : a + 1;
        if (!fits_16(int64_t{x[b]} - x[a]) || !fits_16(int64_t{y[b]} - y[a]) ||
            !fits_16(int64_t{u[b]} - u[a]) || !fits_16(int64_t{v[b]} - v[a]))
            return false;
    }
    return true;
}

void set_up_edge(FillerEdge& e, int a, int b, const int32_t (&x)[3], const int32_t (&y)[3],
                 const int32_t (&u)[3], const int32_t (&v)[3]) {
    int32_t dy = y[b] - y[a];
    if (dy == 0) {
        e.active = 0;
        return;
    }
    e.active = 1;
    int top = dy >= 0 ? a : b;
    e.upper = dy >= 0 ? y[a] : y[b];
    e.lower = dy >= 0 ? y[b] : y[a];
    e.dx = fixed_step(x[b] - x[a], dy);
    e.du = fixed_step(u[b] - u[a], dy);
    e.dv = fixed_step(v[b] - v[a], dy);
    e.x = to_fixed(x[top]);
    e.u = to_fixed(u[top]);
    e.v = to_fixed(v[top]);
}

typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef int32_t SignedLanes __attribute__((vector_size(16)));

// One span: `count` pixels from `dest`, texel (floor(u), floor(v)) of the page for each, u and
// v stepping by du and dv. Four pixels at a time work out their four texel offsets together.
inline void draw_span(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du,
                      uint32_t dv) {
    if (count >= 4) {
        Lanes lu = {u, u + du, u + 2 * du, u + 3 * du};
        Lanes lv = {v, v + dv, v + 2 * dv, v + 3 * dv};
        const Lanes step_u = {4 * du, 4 * du, 4 * du, 4 * du};
        const Lanes step_v = {4 * dv, 4 * dv, 4 * dv, 4 * dv};
        for (; count >= 4; count -= 4) {
            const SignedLanes column = reinterpret_cast<SignedLanes>(lu) >> 16;
            const SignedLanes row = reinterpret_cast<SignedLanes>(lv) >> 16;
            const SignedLanes offset = column + (row << 8) + (row << 6);
            dest[0] = texture[offset[0]];
            dest[1] = texture[offset[1]];
            dest[2] = texture[offset[2]];
            dest[3] = texture[offset[3]];
            dest += 4;
            lu += step_u;
            lv += step_v;
        }
        u = lu[0];
        v = lv[0];
    }
    for (; count > 0; --count) {
        *dest++ = texture[integer_part(u) + SCREEN_W * integer_part(v)];
        u += du;
        v += dv;
    }
}

}  // namespace

void fill_textured_triangle() {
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
    if (ymax > SCREEN_MAX_Y) ymax = SCREEN_MAX_Y;
    if (ymin < 0) {
        top_clipped = true;
        ymin = 0;
    }
    if (ymax < 0 || ymin > SCREEN_MAX_Y) return;

    // Edges: 0 from corner 2 to 0, 1 from 0 to 1, 2 from 1 to 2.
    FillerEdge edges[3];
    set_up_edge(edges[0], 2, 0, x, y, u, v);
    set_up_edge(edges[1], 0, 1, x, y, u, v);
    set_up_edge(edges[2], 1, 2, x, y, u, v);

    // Top clipping: edges that start above row 0 are brought to their values on row 0.
    if (top_clipped) {
        for (FillerEdge& e : edges) {
            if (!e.active || e.upper >= 0) continue;
            uint32_t n = static_cast<uint32_t>(-e.upper);
            e.x += n * e.dx;
            e.u += n * e.du;
            e.v += n * e.dv;
        }
    }

    const uint8_t* const texture = raster_tri.texture;
    uint8_t* const target = raster_target;
    for (int32_t row = ymin; row <= ymax; ++row) {
        int32_t left = SCREEN_W, right = -1;
        int32_t ul = 0, vl = 0, ur = 0, vr = 0;
        for (FillerEdge& e : edges) {
            if (!e.active || row < e.upper || row > e.lower) continue;
            int32_t ex = integer_part(e.x);
            if (ex < left) {
                left = ex;
                ul = integer_part(e.u);
                vl = integer_part(e.v);
            }
            if (ex > right) {
                right = ex;
                ur = integer_part(e.u);
                vr = integer_part(e.v);
            }
            e.x += e.dx;
            e.u += e.du;
            e.v += e.dv;
        }
        if (left >= right) continue;

        // The span covers columns left..right, clipped to the frame.
        int32_t first = left < 0 ? 0 : left;
        int32_t last = right > SCREEN_MAX_X ? SCREEN_MAX_X : right;
        if (first > last) continue;
        int32_t width = right - left;
        uint32_t du = fixed_step(ur - ul, width);
        uint32_t dv = fixed_step(vr - vl, width);
        uint32_t su = to_fixed(ul), sv = to_fixed(vl);
        if (left < 0) {
            uint32_t n = static_cast<uint32_t>(-left);
            su += n * du;
            sv += n * dv;
        }
        draw_span(target + SCREEN_W * row + first, last - first + 1, texture, su, sv, du, dv);
    }
}

void draw_light_sprite(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Widths, heights and clipped starts are taken in 64 bits: a rectangle far off the frame
    // starts exactly where its unclipped self would be, always inside the 64×64 sprite.
    int64_t w = int64_t{x1} - x0;
    int64_t h = int64_t{y1} - y0;
    if (w == 0 || h == 0) return;
    int64_t du = SPRITE_SPAN / w;
    int64_t dv = SPRITE_SPAN / h;

    int64_t top = y0, bottom = y1, left = x0, right = x1;
    int64_t v = 0, u_start = 0;
    if (top < 0) {
        v = -top * SPRITE_SPAN / h;
        top = 0;
    }
    if (bottom > SCREEN_H) bottom = SCREEN_H;
    if (left < 0) {
        u_start = -left * SPRITE_SPAN / w;
        left = 0;
    }
    if (right > SCREEN_W) right = SCREEN_W;

    if (bottom <= top || right <= left) return;
    // From here every sample position lies within 0 .. 63 × 4096 (the rectangle's own span).
    const int32_t rows = static_cast<int32_t>(bottom - top), columns = static_cast<int32_t>(right - left);
    const uint32_t step_u = static_cast<uint32_t>(du), step_v = static_cast<uint32_t>(dv);
    const uint32_t start_u = static_cast<uint32_t>(u_start);
    uint32_t sv = static_cast<uint32_t>(v);
    for (int32_t r = 0; r < rows; ++r) {
        sv += step_v;
        const uint8_t* sprite_row = flare_texture + (sv >> 12) * 64;
        uint8_t* dest = back_buffer + row_offset[top + r] + left;
        uint32_t su = start_u;
        for (int32_t c = 0; c < columns; ++c) {
            su += step_u;
            // Colour 0 leaves the pixel as it is (written back unchanged: no branch per texel).
            const uint8_t texel = sprite_row[su >> 12];
            dest[c] = texel != 0 ? texel : dest[c];
        }
    }
}

void load_flare_texture() {
    static uint8_t picture[64 * 64];
    std::memset(flare_texture, 0, sizeof flare_texture);
    FILE* file = dos_fopen("textures\\flare.gif", "rb");
    if (!file) return;
    // Only a 64×64 picture is taken: the logical screen size is in bytes 6..9.
    uint8_t header[10];
    bool square = std::fread(header, 1, sizeof header, file) == sizeof header &&
                  (header[6] | header[7] << 8) == 64 && (header[8] | header[9] << 8) == 64;
    std::fclose(file);
    if (!square) return;
    if (load_picture("textures\\flare.gif", picture, sizeof picture, 0))
        std::memcpy(flare_texture, picture, sizeof flare_texture);
}
