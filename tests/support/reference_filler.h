// The triangle filler's rules written plainly, as a reference to check fill_textured_triangle
// against and to measure it by: all three edges walked on every row, 16.16 steps divided exactly
// with integer division, and the spans drawn texel by texel. Header only, so that the benchmarks
// share it with the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/frame_buffers.h"
#include "render/triangle_filler.h"

namespace reference_filler {

// One row's pixels: `count` columns from `first` on row `row`, the texel coordinates of the first
// pixel in u and v and their steps from pixel to pixel, all in 16.16.
struct Span {
    int32_t row, first, count;
    uint32_t u, v, du, dv;
};

// (difference × 65536) / divisor truncated toward zero, the dividend held in a 32-bit word as
// the registers hold it (a difference of 32768 or more wraps there).
inline uint32_t fixed_step(int32_t difference, int32_t divisor) {
    const int32_t dividend = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(difference)) << 16);
    return static_cast<uint32_t>(static_cast<int64_t>(dividend) / divisor);
}

// The integer part of a 16.16 accumulator.
inline int32_t whole(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }

inline bool fits_16(int64_t value) { return value >= -32768 && value <= 32767; }

// The spans that the triangle `t` draws within the 320×200 frame, row by row from the top,
// appended to `spans`.
inline void add_spans(const RasterTri& t, std::vector<Span>* spans) {
    const int32_t x[3] = {t.x0, t.x1, t.x2}, y[3] = {t.y0, t.y1, t.y2};
    const int32_t u[3] = {t.tu0, t.tu1, t.tu2}, v[3] = {t.tv0, t.tv1, t.tv2};
    // A block with a coordinate, or a difference between two corners, beyond 16 bits draws nothing.
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        if (!fits_16(x[a]) || !fits_16(y[a]) || !fits_16(u[a]) || !fits_16(v[a])) return;
        if (!fits_16(int64_t{x[b]} - x[a]) || !fits_16(int64_t{y[b]} - y[a]) || !fits_16(int64_t{u[b]} - u[a]) ||
            !fits_16(int64_t{v[b]} - v[a]))
            return;
    }
    int32_t ymin = std::min({y[0], y[1], y[2]}), ymax = std::max({y[0], y[1], y[2]});
    const bool top_clipped = ymin < 0;
    ymax = std::min(ymax, SCREEN_MAX_Y);
    ymin = std::max(ymin, 0);
    if (ymax < 0 || ymin > SCREEN_MAX_Y) return;
    // Edges: 0 from corner 2 to 0, 1 from 0 to 1, 2 from 1 to 2; each walked from its upper end.
    struct Edge {
        bool active;
        int32_t upper, lower;
        uint32_t x, u, v, dx, du, dv;
    } edges[3];
    const int ends[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        const int a = ends[k][0], b = ends[k][1], top = y[a] <= y[b] ? a : b;
        Edge& e = edges[k];
        const int32_t dy = y[b] - y[a];
        e.active = dy != 0;
        e.upper = std::min(y[a], y[b]);
        e.lower = std::max(y[a], y[b]);
        if (!e.active) continue;
        e.dx = fixed_step(x[b] - x[a], dy);
        e.du = fixed_step(u[b] - u[a], dy);
        e.dv = fixed_step(v[b] - v[a], dy);
        e.x = static_cast<uint32_t>(x[top]) << 16;
        e.u = static_cast<uint32_t>(u[top]) << 16;
        e.v = static_cast<uint32_t>(v[top]) << 16;
        if (top_clipped && e.upper < 0) {
            const uint32_t n = static_cast<uint32_t>(-e.upper);
            e.x += n * e.dx;
            e.u += n * e.du;
            e.v += n * e.dv;
        }
    }
    // Each row runs from the leftmost to the rightmost crossing of the edges active on it (the
    // earlier edge winning ties), both ends included; a row whose crossings share one column has
    // no pixel.
    for (int32_t row = ymin; row <= ymax; ++row) {
        int32_t left = SCREEN_W, right = -1, ul = 0, vl = 0, ur = 0, vr = 0;
        for (Edge& e : edges) {
            if (!e.active || row < e.upper || row > e.lower) continue;
            const int32_t ex = whole(e.x);
            if (ex < left) {
                left = ex;
                ul = whole(e.u);
                vl = whole(e.v);
            }
            if (ex > right) {
                right = ex;
                ur = whole(e.u);
                vr = whole(e.v);
            }
            e.x += e.dx;
            e.u += e.du;
            e.v += e.dv;
        }
        if (left >= right) continue;
        const uint32_t du = fixed_step(ur - ul, right - left), dv = fixed_step(vr - vl, right - left);
        uint32_t su = static_cast<uint32_t>(ul) << 16, sv = static_cast<uint32_t>(vl) << 16;
        if (left < 0) {
            su += static_cast<uint32_t>(-left) * du;
            sv += static_cast<uint32_t>(-left) * dv;
        }
        const int32_t first = std::max(left, 0), last = std::min(right, SCREEN_MAX_X);
        if (first <= last) spans->push_back({row, first, last - first + 1, su, sv, du, dv});
    }
}

// Draws the spans into `frame` one pixel at a time, each texel (floor(u), floor(v)) of `texture`
// read just before its pixel is written.
inline void draw_spans(const std::vector<Span>& spans, const uint8_t* texture, uint8_t* frame) {
    for (const Span& s : spans) {
        uint8_t* dest = frame + SCREEN_W * s.row + s.first;
        uint32_t u = s.u, v = s.v;
        for (int32_t i = 0; i < s.count; ++i) {
            dest[i] = texture[whole(u) + SCREEN_W * whole(v)];
            u += s.du;
            v += s.dv;
        }
    }
}

// The whole triangle of `t`, drawn into `frame` by these rules.
inline void fill(const RasterTri& t, uint8_t* frame) {
    std::vector<Span> spans;
    add_spans(t, &spans);
    draw_spans(spans, t.texture, frame);
}

}  // namespace reference_filler
