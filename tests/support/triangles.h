// What the triangle and face tests share: the seeded source of their random triangles, a
// triangle's corner with its texel, the block's corners as the filler was last handed them, and a
// face of the scene set up from three corners in view space.
#pragma once

#include <cstdint>
#include <ostream>

#include "animation/transforms.h"
#include "assets/scene_model.h"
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

// A corner in view space and its texel.
struct ViewCorner {
    float x, y, z;
    int16_t u, v;
};

// Face f of the scene, a triangle on vertices 3f, 3f+1 and 3f+2.
inline void set_face(int f, ViewCorner a, ViewCorner b, ViewCorner c, uint8_t page = 0, float facing = 1.0f) {
    const ViewCorner corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const int v = 3 * f + k;
        view_vertices[v] = {corners[k].x, corners[k].y, corners[k].z};
        map_coords[v] = {corners[k].u, corners[k].v};
        scene_faces[f].v[k] = static_cast<uint16_t>(v);
    }
    scene_faces[f].kind = FACE_TRIANGLE;
    scene_faces[f].page = page;
    face_facing[f] = facing;
}
