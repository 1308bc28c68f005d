// What the triangle tests share: the seeded source of their random triangles, a triangle's corner
// with its texel, and the block's corners as the filler was last handed them.
#pragma once

#include <cstdint>
#include <ostream>

#include "render/triangle_filler.h"

// A linear congruential source, two steps a number so that a range of up to 48 bits is covered:
// the same seed gives the same triangles on every machine.
struct Rng {
    uint32_t seed;
    int32_t operator()(int32_t lo, int32_t hi) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t high = seed >> 8;
        seed = seed * 1664525u + 1013904223u;
        const uint64_t bits = (uint64_t{high} << 24) | (seed >> 8);
        return lo + static_cast<int32_t>(bits % static_cast<uint64_t>(int64_t{hi} - lo + 1));
    }
};

// A corner on the raster and its texel on the page.
struct Corner {
    int32_t x, y, u, v;
};

// The block's three corners with their texels.
struct BlockCorners {
    int32_t x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2;
    bool operator==(const BlockCorners&) const = default;
};
inline BlockCorners block_corners() {
    const RasterTri& t = raster_tri;
    return {t.x0, t.y0, t.tu0, t.tv0, t.x1, t.y1, t.tu1, t.tv1, t.x2, t.y2, t.tu2, t.tv2};
}
inline std::ostream& operator<<(std::ostream& out, const BlockCorners& t) {
    return out << "(" << t.x0 << "," << t.y0 << " " << t.u0 << "," << t.v0 << ") (" << t.x1 << "," << t.y1 << " "
               << t.u1 << "," << t.v1 << ") (" << t.x2 << "," << t.y2 << " " << t.u2 << "," << t.v2 << ")";
}
