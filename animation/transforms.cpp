/*
 * Turns the animated camera, objects and lights into view-space positions and per-face facing
 * values. The sine tables and the face normals are built beforehand and only read during a frame.
 * In a frame, transform_scene reads the eye, target, roll and object positions set by the
 * animation pass, rebuilds the view basis and writes its results to the shared arrays.
 * scale_view_depth then rescales z in place, so it has to come after transform_scene.
 */
#include "animation/transforms.h"

#include <cstring>
#include <cmath>

#include "animation/tracks.h"

float sin_table[SINE_TABLE_SIZE];
float cos_table[SINE_TABLE_SIZE];
float view_matrix[3][3];
Vec3 face_normals[MAX_FACES];
float face_facing[MAX_FACES];
Vec3 view_vertices[MAX_VERTICES];
float depth_scale = 1.0f / 156.0f;

namespace {

float dot(const float* row, const Vec3& d) { return row[0] * d.x + row[1] * d.y + row[2] * d.z; }

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Divides v by its length; a zero vector stays zero (its squared length counts as 1).
void normalise(Vec3& v) {
    float q = dot(v, v);
    // Length 1 for a zero vector avoids dividing by zero and leaves it zero.
    if (q == 0.0f) q = 1.0f;
    const float len = safe_sqrt(q);
    v.x = v.x / len;
    v.y = v.y / len;
    v.z = v.z / len;
}

// d must not share storage with out, because out.x is written before the other two rows read d.
void store_view(Vec3& out, const Vec3& d) {
    out.x = dot(view_matrix[0], d);
    out.y = dot(view_matrix[1], d);
    out.z = dot(view_matrix[2], d);
}

}  // namespace

void build_sine_tables() {
    for (int i = 0; i < SINE_TABLE_SIZE; ++i) {
        const float a = static_cast<float>(i) * 0.17453292f;
        sin_table[i] = static_cast<float>(std::sin(static_cast<double>(a)));
        cos_table[i] = static_cast<float>(std::cos(static_cast<double>(a)));
    }
}

// Objects are only translated, so normals taken from the untransformed vertices stay valid in
// every frame.
void compute_face_normals() {
    for (int f = 0; f < total_faces; ++f) {
        const SceneFace& face = scene_faces[f];
        const Vec3& va = scene_vertices[face.v[0]];
        const Vec3& vb = scene_vertices[face.v[1]];
        const Vec3& vc = scene_vertices[face.v[2]];
        const Vec3 e1 = {vb.x - va.x, vb.y - va.y, vb.z - va.z};
        const Vec3 e2 = {vc.x - va.x, vc.y - va.y, vc.z - va.z};
        Vec3 n;
        n.x = e1.y * e2.z - e1.z * e2.y;
        n.y = e1.z * e2.x - e1.x * e2.z;
        n.z = e1.x * e2.y - e1.y * e2.x;
        const float len = std::sqrt(dot(n, n));
        // A face with no area keeps a zero normal, and its facing value is then 0.
        if (len != 0.0f) {
            n.x = n.x / len;
            n.y = n.y / len;
            n.z = n.z / len;
        }
        // The cross product is stored negated: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1).
        face_normals[f] = {-n.x, -n.y, -n.z};
    }
}

float safe_sqrt(float x) {
    if (x > 0.0f) return std::sqrt(x);
    return 2.0f;
}

void build_view_matrix() {
    // The roll is truncated to a table index, 12.9 to 12, and has to land in 0 to 3600.
    const int r = static_cast<int>(camera_roll);
    const Vec3 d = {-sin_table[r], 0.0f, -cos_table[r]};

    Vec3 f = {camera_target.x - camera_eye.x, camera_target.y - camera_eye.y,
              camera_target.z - camera_eye.z};
    normalise(f);

    // With roll 0 and f = (0,1,0), d is (0,0,-1) and rv is (-1,0,0), so the rows become X (1,0,0),
    // Y (0,0,-1) and Z (0,1,0). If f is parallel to d, rv and w stay zero and so do rows X and Y.
    Vec3 rv;
    rv.x = f.y * d.z - f.z * d.y;
    rv.y = f.z * d.x - f.x * d.z;
    rv.z = f.x * d.y - f.y * d.x;
    normalise(rv);

    Vec3 w;
    w.x = rv.y * f.z - rv.z * f.y;
    w.y = rv.z * f.x - rv.x * f.z;
    w.z = rv.x * f.y - rv.y * f.x;
    normalise(w);

    view_matrix[0][0] = -rv.x;
    view_matrix[0][1] = -rv.y;
    view_matrix[0][2] = -rv.z;
    view_matrix[1][0] = w.x;
    view_matrix[1][1] = w.y;
    view_matrix[1][2] = w.z;
    view_matrix[2][0] = f.x;
    view_matrix[2][1] = f.y;
    view_matrix[2][2] = f.z;
}

void transform_scene() {
    build_view_matrix();
    const Vec3 eye = camera_eye;
    const Vec3 forward = {view_matrix[2][0], view_matrix[2][1], view_matrix[2][2]};
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& object = scene_objects[i];
        const int end_face = object.end_face;
        for (int f = object.first_face; f < end_face; ++f)
            face_facing[f] = dot(forward, face_normals[f]);
        const Vec3 centre = object.centre;
        const Vec3 position = object_position[i];
        const int end_vertex = object.end_vertex;
        for (int v = object.first_vertex; v < end_vertex; ++v) {
            const Vec3& p = scene_vertices[v];
            Vec3 d;
            // Moves the object's centre to its animated position: p 12, centre 10, position 50 and
            // eye 40 give 12.
            d.x = ((p.x - centre.x) + position.x) - eye.x;
            d.y = ((p.y - centre.y) + position.y) - eye.y;
            d.z = ((p.z - centre.z) + position.z) - eye.z;
            store_view(view_vertices[v], d);
        }
    }
    for (int j = 0; j < light_count; ++j) {
        Vec3& out = view_vertices[light_vertex[j]];
        // The slot holds the light's world position and is overwritten with the view position, so
        // update_animation must refill it before the next call.
        const Vec3 d = {out.x - eye.x, out.y - eye.y, out.z - eye.z};
        store_view(out, d);
    }
}

void scale_view_depth() {
    const float scale = depth_scale;
    const int count = total_vertices;
    for (int v = 0; v < count; ++v) view_vertices[v].z = view_vertices[v].z * scale;
}

// The tables and normals have to be built again before the next transform.
void reset_transforms_state() {
    std::memset(sin_table, 0, sizeof sin_table);
    std::memset(cos_table, 0, sizeof cos_table);
    std::memset(view_matrix, 0, sizeof view_matrix);
    std::memset(face_normals, 0, sizeof face_normals);
    std::memset(face_facing, 0, sizeof face_facing);
    std::memset(view_vertices, 0, sizeof view_vertices);
    depth_scale = 1.0f / 156.0f;
}
