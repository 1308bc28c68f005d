// The face renderer.
//
// Faces are taken from the far end of the sorted list. A triangle is culled by its facing
// value, then its corners behind the near plane are moved to the front of the corner list,
// and it is drawn whole, cut into two triangles (one corner behind) or cut down to one
// (two corners behind). Points on the near plane are projected with the plane's depth.
// A light is a scaled sprite around its vertex.
//
// At hires_factor N the frame is N×320 by N×200: view x and y are multiplied by N before they
// are truncated, and the projection centre, the half width and half height of the rejection
// tests and the light's size are N times theirs, so that every face lands where it lands at
// N = 1, drawn on the finer raster. At N = 1 the multiplications by 1 change nothing.
#include "render/face_renderer.h"

#include <cstring>
#include <cstdint>
#include <utility>

#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "render/depth_sort.h"
#include "render/frame_buffers.h"
#include "render/triangle_filler.h"

int32_t proj_cx, proj_cy;
float near_plane = 100.0f;
int32_t light_size = 10000;

namespace {

// Truncation toward zero; a value that no 32-bit integer holds (or NaN) gives the x86
// "integer indefinite" 0x80000000, which the filler then refuses as out of its range.
inline int32_t trunc_int(float value) {
    if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// One corner of the triangle being drawn.
struct Corner {
    float x, y, z;
    int32_t u, v;
};

// A point on the near plane as floating-point values (point A of the one-behind case).
struct PlanePoint {
    float x, y, u, v;
};

inline void set_corner(int32_t& sx, int32_t& sy, int32_t& tu, int32_t& tv, int32_t column, int32_t row,
                       int32_t u, int32_t v) {
    sx = column;
    sy = row;
    tu = u;
    tv = v;
}

// The integer difference of two step-4 coordinates, as a float.
inline float difference(int32_t a, int32_t b) { return static_cast<float>(int64_t{a} - int64_t{b}); }

// A face that faces the viewer (or is never culled).
inline bool facing(int32_t f) {
    return (scene_number == 1 && f < SCENE1_UNCULLED) || face_facing[f] > BACKFACE_LIMIT;
}

// The triangle path: facing, the corners behind the near plane first, then one of three cases.
void draw_triangle(int32_t f, const SceneFace& face) {
    const float near = near_plane;
    const float n = static_cast<float>(hires_factor);
    const float cx = static_cast<float>(proj_cx) * n, cy = static_cast<float>(proj_cy) * n;

    // Facing.
    bool visible = facing(f);
    Corner c[3];
    for (int k = 0; k < 3; ++k) {
        const Vec3& p = view_vertices[face.v[k]];
        c[k] = {p.x * n, p.y * n, p.z, map_coords[face.v[k]].u, map_coords[face.v[k]].v};
    }
    if (!visible || !(c[0].z > near || c[1].z > near || c[2].z > near)) return;

    // Corners behind the near plane first.
    auto order = [near](Corner& p, Corner& q) {
        if (p.z >= near && q.z < near) std::swap(p, q);
    };
    order(c[0], c[1]);
    order(c[0], c[2]);
    order(c[1], c[2]);

    // Integer coordinates before projection.
    int32_t X[3], Y[3], U[3], V[3];
    for (int k = 0; k < 3; ++k) {
        X[k] = trunc_int(c[k].x);
        Y[k] = trunc_int(c[k].y);
        U[k] = c[k].u;
        V[k] = c[k].v;
    }
    raster_tri.texture = picture_page_ptr[face.page];
    RasterTri& t = raster_tri;
    auto column = [cx](float x, float z) { return trunc_int(x / z + cx); };
    auto row = [cy](float y, float z) { return trunc_int(y / z + cy); };
    auto front = [&](int k, int32_t& sx, int32_t& sy, int32_t& tu, int32_t& tv) {
        set_corner(sx, sy, tu, tv, column(static_cast<float>(X[k]), c[k].z), row(static_cast<float>(Y[k]), c[k].z),
                   U[k], V[k]);
    };

    if (c[0].z > near) {
        // No corner behind.
        front(0, t.x0, t.y0, t.tu0, t.tv0);
        front(1, t.x1, t.y1, t.tu1, t.tv1);
        front(2, t.x2, t.y2, t.tu2, t.tv2);
        fill_textured_triangle();
        return;
    }

    const float x1z = static_cast<float>(X[1]) / c[1].z, y1z = static_cast<float>(Y[1]) / c[1].z;
    const float x2z = static_cast<float>(X[2]) / c[2].z, y2z = static_cast<float>(Y[2]) / c[2].z;

    if (c[1].z > near) {
        // Corner 0 behind: the quadrilateral B, P1, P2, A as two triangles.
        if ((x2z < -cx && x1z < -cx && X[0] <= 0) || (x2z >= cx && x1z >= cx && X[0] >= 0) ||
            (y2z < -cy && y1z < -cy && Y[0] <= 0) || (y2z >= cy && y1z >= cy && Y[0] >= 0))
            return;
        const float tb = (near - c[1].z) / (c[0].z - c[1].z);
        const int32_t bx = trunc_int(static_cast<float>(X[1]) + difference(X[0], X[1]) * tb);
        const int32_t by = trunc_int(static_cast<float>(Y[1]) + difference(Y[0], Y[1]) * tb);
        const int32_t bu = trunc_int(static_cast<float>(U[1]) + difference(U[0], U[1]) * tb);
        const int32_t bv = trunc_int(static_cast<float>(V[1]) + difference(V[0], V[1]) * tb);
        set_corner(t.x0, t.y0, t.tu0, t.tv0, column(static_cast<float>(bx), near), row(static_cast<float>(by), near),
                   bu, bv);
        front(1, t.x1, t.y1, t.tu1, t.tv1);
        front(2, t.x2, t.y2, t.tu2, t.tv2);
        fill_textured_triangle();
        // With corners 0 and 2 both on the plane the edge 2-0 lies in it and has no crossing
        // point: B is then corner 0 itself, and the first triangle was the whole face.
        if (c[0].z == c[2].z) return;
        const float ta = (near - c[2].z) / (c[0].z - c[2].z);
        PlanePoint a;
        a.x = static_cast<float>(X[2]) + difference(X[0], X[2]) * ta;
        a.y = static_cast<float>(Y[2]) + difference(Y[0], Y[2]) * ta;
        a.u = static_cast<float>(U[2]) + difference(U[0], U[2]) * ta;
        a.v = static_cast<float>(V[2]) + difference(V[0], V[2]) * ta;
        set_corner(t.x1, t.y1, t.tu1, t.tv1, column(a.x, near), row(a.y, near), trunc_int(a.u), trunc_int(a.v));
        fill_textured_triangle();
        return;
    }

    // Corners 0 and 1 behind, corner 2 in front: one clipped triangle.
    if ((x2z < -cx && X[0] <= 0 && X[1] <= 0) || (x2z >= cx && X[0] >= 0 && X[1] >= 0) ||
        (y2z < -cy && Y[0] <= 0 && Y[1] <= 0) || (y2z >= cy && Y[0] >= 0 && Y[1] >= 0))
        return;
    for (int k = 0; k < 2; ++k) {
        const float s = (near - c[2].z) / (c[k].z - c[2].z);
        const int32_t px = trunc_int(static_cast<float>(X[2]) + difference(X[k], X[2]) * s);
        const int32_t py = trunc_int(static_cast<float>(Y[2]) + difference(Y[k], Y[2]) * s);
        const int32_t pu = trunc_int(static_cast<float>(U[2]) + difference(U[k], U[2]) * s);
        const int32_t pv = trunc_int(static_cast<float>(V[2]) + difference(V[k], V[2]) * s);
        if (k == 0)
            set_corner(t.x0, t.y0, t.tu0, t.tv0, column(static_cast<float>(px), near),
                       row(static_cast<float>(py), near), pu, pv);
        else
            set_corner(t.x1, t.y1, t.tu1, t.tv1, column(static_cast<float>(px), near),
                       row(static_cast<float>(py), near), pu, pv);
    }
    front(2, t.x2, t.y2, t.tu2, t.tv2);
    fill_textured_triangle();
}

void draw_light(const SceneFace& face) {
    const Vec3& p = view_vertices[face.v[0]];
    if (p.z <= 0.0f) return;
    const float n = static_cast<float>(hires_factor);
    const float s = static_cast<float>(light_size) * n;
    const float cx = static_cast<float>(proj_cx) * n, cy = static_cast<float>(proj_cy) * n;
    const float x = p.x * n, y = p.y * n;
    int32_t left = trunc_int((x - s) / p.z + cx);
    int32_t right = trunc_int((x + s) / p.z + cx);
    int32_t top = trunc_int((y - s) / p.z + cy);
    int32_t bottom = trunc_int((y + s) / p.z + cy);
    draw_light_sprite(left, top, right, bottom);
}

}  // namespace

void render_faces() {
    if (total_faces == 0) return;  // last_face names no face then
    for (int32_t i = last_face; i >= 0; --i) {
        const int32_t f = draw_order[i];
        const SceneFace& face = scene_faces[f];
        if (face.kind == FACE_TRIANGLE)
            draw_triangle(f, face);
        else if (face.kind == FACE_LIGHT)
            draw_light(face);
    }
}

void reset_face_renderer_state() {
    proj_cx = proj_cy = 0;
    near_plane = 100.0f;
    light_size = 10000;
}
