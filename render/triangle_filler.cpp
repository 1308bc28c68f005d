// Triangle filler and light sprite.
//
// The filler walks all three edges on every row in 16.16 fixed point; each row's span runs
// from the leftmost to the rightmost edge crossing, both end columns included, and takes its
// texels by affine stepping between the texel coordinates found on those two edges. Triangles
// wholly inside the frame, most of them, take a shorter way to the same pixels: from the top
// corner down, with nothing to clip.
#include "render/triangle_filler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/asset_notes.h"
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
typedef uint8_t SpriteBytes __attribute__((vector_size(16)));

inline bool fits_16(int32_t value) { return value >= -32768 && value <= 32767; }
inline bool fits_16(int64_t value) { return value >= -32768 && value <= 32767; }

// The integer part of a 16.16 accumulator: its upper 16 bits as a signed value.
inline int32_t integer_part(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }
inline uint32_t to_fixed(int32_t value) { return static_cast<uint32_t>(value) << 16; }

// (difference × 65536) / divisor truncated toward zero, as a 16.16 step, for a 16-bit
// difference and divisor; the steps that share a divisor share its reciprocal. The reciprocal
// is taken in double precision and made larger in magnitude by the factor 1 + 2^-50, so that
// the product with the dividend is never smaller in magnitude than the exact quotient, and
// exceeds it by less than 2^-18 (the dividend is below 2^31, and the rounding errors of the
// two operations are under 2^-52 of the result). An exact integer quotient therefore truncates
// to itself, and any other lies at least 1 / divisor (more than 2^-16) below the next integer
// in magnitude, so it truncates to the integer quotient too: no divide instruction per step.
// The quotient of -32768 × 65536 by -1 does not fit a signed word; its bit pattern is the right
// step all the same.
inline double step_reciprocal(int32_t divisor) { return (1.0 + 0x1p-50) / static_cast<double>(divisor); }

// The dividend is the difference shifted into 16.16 in a 32-bit word, as the registers hold it: a
// span's difference of 32768 or more wraps there, and does so here too, without overflowing.
inline uint32_t fixed_step(int32_t difference, double reciprocal) {
    const int32_t dividend = static_cast<int32_t>(static_cast<uint32_t>(difference) << 16);
    return static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(dividend) * reciprocal));
}

// Reciprocals of the divisors up to RECIPROCALS - 1, worked out once: most spans are narrower.
constexpr int32_t RECIPROCALS = 1024;
double reciprocal_table[RECIPROCALS];

bool build_reciprocals() {
    reciprocal_table[0] = 0.0;  // no divisor: the steps of an inactive edge
    for (int32_t d = 1; d < RECIPROCALS; ++d) reciprocal_table[d] = step_reciprocal(d);
    return true;
}
const bool reciprocals_built = build_reciprocals();

// The same steps in integer arithmetic, for a difference of 16 bits signed and a divisor from 1 to
// RECIPROCALS - 1: with magic = ceil(2^48 / divisor), difference × magic / 2^32 exceeds
// difference × 65536 / divisor in magnitude by less than 2^-17, and an inexact quotient lies at
// least 1 / divisor from the next integer, so the product truncated toward zero is the exact
// quotient truncated toward zero. A negative product is rounded up by adding 2^32 - 1 before the
// arithmetic shift. (-32768 × 2^48 for the divisor 1 is just INT64_MIN.)
uint64_t magic_table[RECIPROCALS];

bool build_magic() {
    magic_table[0] = 0;  // no divisor
    for (uint64_t d = 1; d < RECIPROCALS; ++d) magic_table[d] = ((uint64_t{1} << 48) + d - 1) / d;
    return true;
}
const bool magic_built = build_magic();

inline uint32_t exact_step(int32_t difference, uint64_t magic) {
    const int64_t product = static_cast<int64_t>(static_cast<uint64_t>(int64_t{difference}) * magic);
    return static_cast<uint32_t>((product + ((product >> 63) & 0xFFFFFFFF)) >> 32);
}

// step_reciprocal of a positive divisor (0 for 0).
inline double reciprocal_of(int32_t divisor) {
    return divisor < RECIPROCALS ? reciprocal_table[divisor] : step_reciprocal(divisor);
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

// An edge whose corners share a row is inactive; its steps are then 0 and never used.
[[gnu::always_inline]] inline void set_up_edge(FillerEdge& e, int a, int b, const int32_t (&x)[3],
                                               const int32_t (&y)[3], const int32_t (&u)[3], const int32_t (&v)[3]) {
    const int32_t dy = y[b] - y[a];
    const bool down = dy >= 0;
    const int top = down ? a : b;
    e.active = dy != 0;
    e.upper = down ? y[a] : y[b];
    e.lower = down ? y[b] : y[a];
    const double reciprocal = down ? reciprocal_of(dy) : -reciprocal_of(-dy);
    e.dx = fixed_step(x[b] - x[a], reciprocal);
    e.du = fixed_step(u[b] - u[a], reciprocal);
    e.dv = fixed_step(v[b] - v[a], reciprocal);
    e.x = to_fixed(x[top]);
    e.u = to_fixed(u[top]);
    e.v = to_fixed(v[top]);
}

inline void advance(FillerEdge& e) {
    e.x += e.dx;
    e.u += e.du;
    e.v += e.dv;
}

typedef uint32_t Lanes __attribute__((vector_size(16)));

// Four pixels from `dest`: texels (floor(u), floor(v)) of the page, u and v of the first in
// lu, lv and stepping by du and dv from lane to lane. The texel coordinates are never negative
// (the filler takes them from the triangle's least ones), so that the texel offsets are unsigned
// and need no sign extension.
inline void draw_four(uint8_t* dest, const uint8_t* texture, Lanes lu, Lanes lv) {
    const Lanes row = lv >> 16;
    const Lanes offset = (lu >> 16) + (row << 8) + (row << 6);
    dest[0] = texture[offset[0]];
    dest[1] = texture[offset[1]];
    dest[2] = texture[offset[2]];
    dest[3] = texture[offset[3]];
}

// One span: `count` pixels from `dest`, texel (floor(u), floor(v)) of the page for each, u and
// v (never negative) stepping by du and dv. Four pixels at a time work out their four texel
// offsets together; the last four of a span of four or more end on its last pixel, so that they
// may draw again some pixels of the four before, with the same texels. A page that may lie
// within the frame itself (`one_by_one`) is drawn a pixel at a time, each texel read just before
// its pixel is written.
inline void draw_span(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du,
                      uint32_t dv, bool one_by_one) {
    if (count >= 4 && !one_by_one) {
        const Lanes lane_u = {0, du, 2 * du, 3 * du}, lane_v = {0, dv, 2 * dv, 3 * dv};
        Lanes lu = u + lane_u, lv = v + lane_v;
        const uint32_t step_u = 4 * du, step_v = 4 * dv;
        int32_t k = 0;
        for (; k + 4 < count; k += 4) {
            draw_four(dest + k, texture, lu, lv);
            lu += step_u;
            lv += step_v;
        }
        const uint32_t back = static_cast<uint32_t>(count - 4);
        draw_four(dest + back, texture, (u + back * du) + lane_u, (v + back * dv) + lane_v);
        return;
    }
    for (; count > 0; --count) {
        *dest++ = texture[(u >> 16) + SCREEN_W * (v >> 16)];
        u += du;
        v += dv;
    }
}

// What the rows of one triangle share.
// The ends of a row's span: the leftmost and the rightmost of the crossings taken, with the texel
// coordinates there; of crossings in one column, the one taken first.
struct RowEnds {
    int32_t left = SCREEN_W, right = -1, ul = 0, vl = 0, ur = 0, vr = 0;
    void take(uint32_t x, uint32_t u, uint32_t v) {
        const int32_t column = integer_part(x);
        if (column < left) {
            left = column;
            ul = integer_part(u);
            vl = integer_part(v);
        }
        if (column > right) {
            right = column;
            ur = integer_part(u);
            vr = integer_part(v);
        }
    }
};

struct FillTarget {
    uint8_t* frame;
    const uint8_t* texture;
    bool one_by_one;  // the texels read may lie within the frame
};

// The span of one row from column left to column right (left < right), with the texel
// coordinates found on the edges at its two ends; the columns drawn are those within the frame.
inline void fill_span(const FillTarget& t, int32_t row, int32_t left, int32_t ul, int32_t vl, int32_t right,
                      int32_t ur, int32_t vr) {
    int32_t first = left < 0 ? 0 : left;
    int32_t last = right > SCREEN_MAX_X ? SCREEN_MAX_X : right;
    if (first > last) return;
    const double reciprocal = reciprocal_of(right - left);
    uint32_t du = fixed_step(ur - ul, reciprocal);
    uint32_t dv = fixed_step(vr - vl, reciprocal);
    uint32_t su = to_fixed(ul), sv = to_fixed(vl);
    if (left < 0) {
        uint32_t n = static_cast<uint32_t>(-left);
        su += n * du;
        sv += n * dv;
    }
    draw_span(t.frame + SCREEN_W * row + first, last - first + 1, t.texture, su, sv, du, dv, t.one_by_one);
}

inline void advance(FillerEdge& e, uint32_t rows) {
    e.x += rows * e.dx;
    e.u += rows * e.du;
    e.v += rows * e.dv;
}

// Of n rows from the one where an edge's x accumulator holds x, stepping by dx, how many in a
// row from the first keep it left of column 0, or right of column 319. (x and dx as their
// values; the step 0x80000000 of a one-row edge, whose sign is not in its bits, is not taken.)
inline int32_t rows_left_of_frame(int64_t x, int64_t dx, int32_t n) {
    if (x >= 0) return 0;
    if (dx <= 0) return n;
    const int64_t k = (-x + dx - 1) / dx;  // the first row with x + k × dx >= 0
    return k < n ? static_cast<int32_t>(k) : n;
}

inline int32_t rows_right_of_frame(int64_t x, int64_t dx, int32_t n) {
    const int64_t right_side = int64_t{SCREEN_W} << 16;
    if (x < right_side) return 0;
    if (dx >= 0) return n;
    const int64_t k = (x - right_side) / -dx + 1;  // the first row with x + k × dx < 320
    return k < n ? static_cast<int32_t>(k) : n;
}

// Of the n rows from the first, how many in a row have both edges left of the frame or both
// right of it; with `from_last`, counted back from the last row.
int32_t rows_beside_frame(const FillerEdge& a, const FillerEdge& b, int32_t n, bool from_last) {
    const int64_t dxa = static_cast<int32_t>(a.dx), dxb = static_cast<int32_t>(b.dx);
    if (dxa == INT32_MIN || dxb == INT32_MIN) return 0;
    int64_t xa = static_cast<int32_t>(a.x), xb = static_cast<int32_t>(b.x);
    int64_t sa = dxa, sb = dxb;
    if (from_last) {
        xa += (n - 1) * dxa;
        xb += (n - 1) * dxb;
        sa = -dxa;
        sb = -dxb;
    }
    const int32_t left = std::min(rows_left_of_frame(xa, sa, n), rows_left_of_frame(xb, sb, n));
    if (left > 0) return left;
    return std::min(rows_right_of_frame(xa, sa, n), rows_right_of_frame(xb, sb, n));
}

// Rows first..last on which exactly the edges a and b (a the earlier one) are active. The span
// runs from the edge with the smaller column to the other; where both cross the same column,
// the row gets no pixel. (Taking the leftmost and rightmost crossing with the starting values
// 320 and -1 gives the same span whenever it has a column within the frame.) Rows at the start
// or the end of the run on which both edges lie beside the frame on the same side have no pixel
// in it: the edges step over them at once.
void fill_two_edges(FillerEdge& a, FillerEdge& b, int32_t first, int32_t last, const FillTarget& t) {
    const int32_t leading = rows_beside_frame(a, b, last - first + 1, false);
    if (leading > 0) {
        advance(a, static_cast<uint32_t>(leading));
        advance(b, static_cast<uint32_t>(leading));
        first += leading;
    }
    if (first > last) return;
    const int32_t trailing = rows_beside_frame(a, b, last - first + 1, true);
    last -= trailing;
    // The accumulators are walked in locals (registers), and stored back after the run.
    uint32_t ax = a.x, au = a.u, av = a.v, bx = b.x, bu = b.u, bv = b.v;
    const uint32_t adx = a.dx, adu = a.du, adv = a.dv, bdx = b.dx, bdu = b.du, bdv = b.dv;
    for (int32_t row = first; row <= last; ++row) {
        const int32_t xa = integer_part(ax), xb = integer_part(bx);
        const bool a_left = xa < xb;
        const uint32_t left_u = a_left ? au : bu, left_v = a_left ? av : bv;
        const uint32_t right_u = a_left ? bu : au, right_v = a_left ? bv : av;
        const int32_t left = a_left ? xa : xb, right = a_left ? xb : xa;
        if (left != right)
            fill_span(t, row, left, integer_part(left_u), integer_part(left_v), right, integer_part(right_u),
                      integer_part(right_v));
        ax += adx;
        au += adu;
        av += adv;
        bx += bdx;
        bu += bdu;
        bv += bdv;
    }
    a.x = ax;
    a.u = au;
    a.v = av;
    b.x = bx;
    b.u = bu;
    b.v = bv;
    if (trailing > 0) {
        advance(a, static_cast<uint32_t>(trailing));
        advance(b, static_cast<uint32_t>(trailing));
    }
}

// Rows first..last with any set of active edges: the leftmost and the rightmost crossing, the
// earlier edge winning ties.
void fill_any_edges(FillerEdge (&edges)[3], int32_t first, int32_t last, const FillTarget& t) {
    for (int32_t row = first; row <= last; ++row) {
        RowEnds ends;
        for (FillerEdge& e : edges) {
            if (!e.active || row < e.upper || row > e.lower) continue;
            ends.take(e.x, e.u, e.v);
            advance(e);
        }
        if (ends.left >= ends.right) continue;
        fill_span(t, row, ends.left, ends.ul, ends.vl, ends.right, ends.ur, ends.vr);
    }
}

// The span of a row inside the frame from column left to column right (left < right), with the
// texel coordinates found on the edges at its two ends; `row` is the row's first pixel.
inline void inside_span(uint8_t* row, const uint8_t* texture, int32_t left, int32_t ul, int32_t vl, int32_t right,
                        int32_t ur, int32_t vr) {
    const uint64_t magic = magic_table[right - left];
    draw_span(row + left, right - left + 1, texture, to_fixed(ul), to_fixed(vl), exact_step(ur - ul, magic),
              exact_step(vr - vl, magic), false);
}

// One edge walked from its upper corner: its accumulators there and its steps.
struct InsideEdge {
    uint32_t x, u, v, dx, du, dv;
};

inline InsideEdge inside_edge(int32_t xt, int32_t ut, int32_t vt, int32_t xb, int32_t ub, int32_t vb, int32_t dy) {
    const uint64_t magic = magic_table[dy];
    return {to_fixed(xt), to_fixed(ut), to_fixed(vt), exact_step(xb - xt, magic), exact_step(ub - ut, magic),
            exact_step(vb - vt, magic)};
}

// The edge `rows` rows further down.
inline InsideEdge rows_down(const InsideEdge& e, uint32_t rows) {
    return {e.x + rows * e.dx, e.u + rows * e.du, e.v + rows * e.dv, e.dx, e.du, e.dv};
}

// Rows of a triangle wholly inside the frame on which exactly the edges a and b are active, from
// the row at `dest` on: what fill_two_edges draws there, with nothing to clip. Its texel
// coordinates lie between those of the corners, within 16 bits, so their differences do too.
inline void run_inside(uint8_t* dest, int32_t rows, const uint8_t* texture, InsideEdge a, InsideEdge b) {
    for (; rows > 0; --rows) {
        const int32_t xa = integer_part(a.x), xb = integer_part(b.x);
        const bool a_left = xa < xb;
        const int32_t left = a_left ? xa : xb, right = a_left ? xb : xa;
        if (left != right)
            inside_span(dest, texture, left, integer_part(a_left ? a.u : b.u), integer_part(a_left ? a.v : b.v),
                        right, integer_part(a_left ? b.u : a.u), integer_part(a_left ? b.v : a.v));
        a.x += a.dx;
        a.u += a.du;
        a.v += a.dv;
        b.x += b.dx;
        b.u += b.du;
        b.v += b.dv;
        dest += SCREEN_W;
    }
}

// A triangle with all three corners in the frame, texel coordinates within -16384..16383 and a
// page that does not overlap the frame: the rows from the top corner to the middle one, and on
// from there to the bottom one, each with the two edges active on it; the middle row, where the
// three are, takes the leftmost and rightmost crossing with the earlier edge winning ties, as
// fill_any_edges does.
void fill_inside(const int32_t (&x)[3], const int32_t (&y)[3], const int32_t (&u)[3], const int32_t (&v)[3],
                 const uint8_t* texture) {
    int t = 0, m = 1, b = 2;
    if (y[m] < y[t]) std::swap(t, m);
    if (y[b] < y[m]) std::swap(m, b);
    if (y[m] < y[t]) std::swap(t, m);
    const int32_t yt = y[t], ym = y[m], yb = y[b];
    if (yt == yb) return;
    const InsideEdge e_long = inside_edge(x[t], u[t], v[t], x[b], u[b], v[b], yb - yt);
    uint8_t* const dest = raster_target + SCREEN_W * yt;
    if (yt == ym) {
        run_inside(dest, yb - yt + 1, texture, e_long, inside_edge(x[m], u[m], v[m], x[b], u[b], v[b], yb - ym));
        return;
    }
    const InsideEdge e_top = inside_edge(x[t], u[t], v[t], x[m], u[m], v[m], ym - yt);
    if (ym == yb) {
        run_inside(dest + SCREEN_W, yb - yt, texture, rows_down(e_long, 1), rows_down(e_top, 1));
        return;
    }
    // Both edges start on the top row in its corner's column: that row has no pixel.
    const int32_t upper_rows = ym - yt;
    run_inside(dest + SCREEN_W, upper_rows - 1, texture, rows_down(e_long, 1), rows_down(e_top, 1));
    const InsideEdge e_bottom = inside_edge(x[m], u[m], v[m], x[b], u[b], v[b], yb - ym);
    // The middle row: the crossings in the order of the edges (0 from corner 2 to 0, 1 from 0 to
    // 1, 2 from 1 to 2); the edge between two corners is numbered two after the third corner.
    const uint32_t n = static_cast<uint32_t>(upper_rows);
    InsideEdge crossing[3];
    crossing[(m + 2) % 3] = rows_down(e_long, n);
    crossing[(b + 2) % 3] = rows_down(e_top, n);
    crossing[(t + 2) % 3] = e_bottom;
    RowEnds ends;
    for (const InsideEdge& c : crossing) ends.take(c.x, c.u, c.v);
    uint8_t* const middle = dest + SCREEN_W * upper_rows;
    if (ends.left < ends.right) inside_span(middle, texture, ends.left, ends.ul, ends.vl, ends.right, ends.ur, ends.vr);
    run_inside(middle + SCREEN_W, yb - ym, texture, rows_down(e_long, n + 1), rows_down(e_bottom, 1));
}

// Whether texels from umin + 320 × vmin to umax + 320 × vmax of the page may lie within the frame.
inline bool page_overlaps_frame(const uint8_t* texture, int32_t umin, int32_t umax, int32_t vmin, int32_t vmax) {
    const uintptr_t page = reinterpret_cast<uintptr_t>(texture);
    const uintptr_t frame = reinterpret_cast<uintptr_t>(raster_target);
    return page + static_cast<uintptr_t>(static_cast<intptr_t>(umin + SCREEN_W * vmin)) < frame + SCREEN_BYTES &&
           frame <= page + static_cast<uintptr_t>(static_cast<intptr_t>(umax + SCREEN_W * vmax));
}

}  // namespace

void fill_textured_triangle() {
    const int32_t x[3] = {raster_tri.x0, raster_tri.x1, raster_tri.x2};
    const int32_t y[3] = {raster_tri.y0, raster_tri.y1, raster_tri.y2};
    const int32_t u[3] = {raster_tri.tu0, raster_tri.tu1, raster_tri.tu2};
    const int32_t v[3] = {raster_tri.tv0, raster_tri.tv1, raster_tri.tv2};
    const int32_t umin = std::min({u[0], u[1], u[2]}), umax = std::max({u[0], u[1], u[2]});
    const int32_t vmin = std::min({v[0], v[1], v[2]}), vmax = std::max({v[0], v[1], v[2]});
    // Most triangles lie wholly inside the frame.
    const bool inside = (static_cast<uint32_t>(x[0]) < SCREEN_W) & (static_cast<uint32_t>(x[1]) < SCREEN_W) &
                        (static_cast<uint32_t>(x[2]) < SCREEN_W) & (static_cast<uint32_t>(y[0]) < SCREEN_H) &
                        (static_cast<uint32_t>(y[1]) < SCREEN_H) & (static_cast<uint32_t>(y[2]) < SCREEN_H);
    if (inside & (umin >= -16384) & (umax <= 16383) & (vmin >= -16384) & (vmax <= 16383) &&
        !page_overlaps_frame(raster_tri.texture, umin, umax, vmin, vmax)) {
        // Texel coordinates from the triangle's least ones, and the page from its texel there.
        const int32_t ub[3] = {u[0] - umin, u[1] - umin, u[2] - umin};
        const int32_t vb[3] = {v[0] - vmin, v[1] - vmin, v[2] - vmin};
        fill_inside(x, y, ub, vb, raster_tri.texture + (umin + SCREEN_W * vmin));
        return;
    }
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
    // Every edge crossing lies between the columns of the edge's corners: a triangle wholly
    // left or right of the frame has no span with a column in it.
    if ((x[0] < 0 && x[1] < 0 && x[2] < 0) || (x[0] > SCREEN_MAX_X && x[1] > SCREEN_MAX_X && x[2] > SCREEN_MAX_X))
        return;

    // Edges: 0 from corner 2 to 0, 1 from 0 to 1, 2 from 1 to 2; their texel coordinates from the
    // triangle's least ones, the page from its texel there (the block is within 16 bits here).
    const int32_t ub[3] = {u[0] - umin, u[1] - umin, u[2] - umin};
    const int32_t vb[3] = {v[0] - vmin, v[1] - vmin, v[2] - vmin};
    FillerEdge edges[3];
    set_up_edge(edges[0], 2, 0, x, y, ub, vb);
    set_up_edge(edges[1], 0, 1, x, y, ub, vb);
    set_up_edge(edges[2], 1, 2, x, y, ub, vb);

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

    // Rows, in runs on which the same edges are active: a run ends before the next row where
    // an edge starts or after the row where one ends. Each active edge steps once per row.
    // The texels read lie between the corners' texel coordinates.
    const FillTarget target = {raster_target, raster_tri.texture + (umin + SCREEN_W * vmin),
                               page_overlaps_frame(raster_tri.texture, umin, umax, vmin, vmax)};
    for (int32_t row = ymin; row <= ymax;) {
        int32_t last = ymax;
        int32_t active[3], count = 0;
        for (int k = 0; k < 3; ++k) {
            const FillerEdge& e = edges[k];
            if (!e.active) continue;
            if (row < e.upper) {
                if (e.upper - 1 < last) last = e.upper - 1;
            } else if (row <= e.lower) {
                active[count++] = k;
                if (e.lower < last) last = e.lower;
            }
        }
        if (count == 2) {
            fill_two_edges(edges[active[0]], edges[active[1]], row, last, target);
        } else if (count == 3) {
            fill_any_edges(edges, row, last, target);
        } else if (count == 1) {
            // One edge alone crosses each row in one column: no pixel, but the edge steps on.
            advance(edges[active[0]], static_cast<uint32_t>(last - row + 1));
        }
        row = last + 1;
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
    // The sprite column of each pixel column is the same on every row, and rows that sample the
    // same sprite row take the same texels: a row of texels is looked up once and merged into
    // each of those rows, 16 pixels at a time, colour 0 leaving the pixel as it is.
    static uint8_t sprite_column[SCREEN_W];
    alignas(16) static uint8_t texels[SCREEN_W];
    uint32_t su = start_u;
    for (int32_t c = 0; c < columns; ++c) {
        su += step_u;
        sprite_column[c] = static_cast<uint8_t>(su >> 12);
    }
    uint32_t sv = static_cast<uint32_t>(v);
    uint32_t texel_row = UINT32_MAX;  // no sprite row looked up yet
    bool any_texel = false;
    for (int32_t r = 0; r < rows; ++r) {
        sv += step_v;
        if ((sv >> 12) != texel_row) {
            texel_row = sv >> 12;
            const uint8_t* sprite_row = flare_texture + texel_row * 64;
            // A sprite row of colour 0 alone leaves its pixels as they are.
            SpriteBytes row_bits = {};
            for (int32_t c = 0; c < 64; c += 16) {
                SpriteBytes part;
                std::memcpy(&part, sprite_row + c, 16);
                row_bits |= part;
            }
            uint64_t halves[2];
            std::memcpy(halves, &row_bits, 16);
            uint8_t seen = 0;
            if ((halves[0] | halves[1]) != 0) {
                for (int32_t c = 0; c < columns; ++c) {
                    texels[c] = sprite_row[sprite_column[c]];
                    seen |= texels[c];
                }
            }
            any_texel = seen != 0;
        }
        if (!any_texel) continue;
        uint8_t* dest = back_buffer + row_offset[top + r] + left;
        int32_t c = 0;
        for (; c + 16 <= columns; c += 16) {
            SpriteBytes t, d;
            std::memcpy(&t, texels + c, 16);
            std::memcpy(&d, dest + c, 16);
            const SpriteBytes keep = reinterpret_cast<SpriteBytes>(t == 0);
            const SpriteBytes merged = (d & keep) | t;
            std::memcpy(dest + c, &merged, 16);
        }
        for (; c < columns; ++c) {
            const uint8_t texel = texels[c];
            dest[c] = texel != 0 ? texel : dest[c];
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
