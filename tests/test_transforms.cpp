// The camera basis, face normals and the view-space transform, on scenes written straight into
// the scene model. lib3ds's camera matrix is the oracle for the view coordinates.
#include <gtest/gtest.h>
#include <lib3ds/matrix.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"

namespace {

// The scene arrays are globals shared by the tests in this file, so a test that fills them starts
// here. With the counts back at zero, add_object and add_light write from index 0 again. The
// camera's eye and target, depth_scale and the animation tracks are not reset; a test that depends
// on them sets them itself.
void clear_scene() {
    std::memset(scene_objects, 0, sizeof scene_objects);
    std::memset(scene_vertices, 0, sizeof scene_vertices);
    std::memset(scene_faces, 0, sizeof scene_faces);
    std::memset(view_vertices, 0, sizeof view_vertices);
    std::memset(face_normals, 0, sizeof face_normals);
    std::memset(face_facing, 0, sizeof face_facing);
    object_count = light_count = total_vertices = total_faces = 0;
    camera_roll = 0.0f;
    build_sine_tables();
}

// Adds an object of the given vertices and faces (object-relative indices) at the ends of the
// arrays; its centre is the mean of its vertices.
int add_object(std::initializer_list<Vec3> vertices,
               std::initializer_list<std::array<uint16_t, 3>> faces) {
    SceneObject& o = scene_objects[object_count];
    // The start indices are taken before the counts grow, so the face loop can turn
    // object-relative corners into absolute ones: with 3 vertices already stored, corner 1 becomes
    // 4.
    o.first_vertex = total_vertices;
    o.first_face = total_faces;
    Vec3 sum = {0, 0, 0};
    for (const Vec3& v : vertices) {
        scene_vertices[total_vertices++] = v;
        sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
    }
    for (const auto& f : faces) {
        SceneFace& face = scene_faces[total_faces++];
        face.v[0] = o.first_vertex + f[0];
        face.v[1] = o.first_vertex + f[1];
        face.v[2] = o.first_vertex + f[2];
        face.kind = FACE_TRIANGLE;
    }
    o.vertex_count = static_cast<uint16_t>(vertices.size());
    o.face_count = static_cast<uint16_t>(faces.size());
    // The end indices are one past the object's last vertex and face, to be used as exclusive loop
    // limits.
    o.end_vertex = total_vertices;
    o.end_face = total_faces;
    // The list must hold at least one vertex, since the mean divides by its size.
    const float n = static_cast<float>(vertices.size());
    o.centre = {sum.x / n, sum.y / n, sum.z / n};
    // Position equal to centre means no displacement, so a test that wants the object moved
    // overwrites this entry after the call.
    object_position[object_count] = o.centre;
    return object_count++;
}

// A light: one vertex and one face at the ends of the arrays.
int add_light(const Vec3& position) {
    // All three corners share this one index, which gives the face no area. The position goes into
    // scene_vertices only; a test that transforms the light must also put its world position into
    // view_vertices before transform_scene.
    const uint16_t v = total_vertices++;
    scene_vertices[v] = position;
    SceneFace& face = scene_faces[total_faces++];
    face.v[0] = face.v[1] = face.v[2] = v;
    face.kind = FACE_LIGHT;
    light_vertex[light_count] = v;
    return light_count++;
}

// What lib3ds makes of the same camera: its camera space has x to the right, y forward and z
// up, so the view coordinates here are (x, -z, y) of it.
Vec3 lib3ds_view(const Vec3& eye, const Vec3& target, const Vec3& p) {
    Lib3dsMatrix m;
    Lib3dsVector pos = {eye.x, eye.y, eye.z};
    Lib3dsVector tgt = {target.x, target.y, target.z};
    // The last argument is the roll, zero to agree with the camera_roll that clear_scene sets.
    lib3ds_matrix_camera(m, pos, tgt, 0.0f);
    float c[3];
    // The first index of a lib3ds matrix is the column, so m[3] holds the translation and each
    // output component sums over the first index.
    for (int i = 0; i < 3; ++i) c[i] = m[0][i] * p.x + m[1][i] * p.y + m[2][i] * p.z + m[3][i];
    return {c[0], -c[2], c[1]};
}

// The tolerance is per component and inclusive. A NaN in either vector fails, because a comparison
// with NaN is false.
testing::AssertionResult vec_near(const Vec3& a, const Vec3& b, float tol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << "), tolerance "
                                       << tol;
}
// Being a macro, it reports the line of the calling test. A braced Vec3 argument needs its own
// parentheses, or the preprocessor splits it at its commas.
#define EXPECT_VEC_NEAR(a, b, tol) EXPECT_TRUE(vec_near((a), (b), (tol)))

// Valid once build_view_matrix has run for the current camera: row 0 is screen right, row 1 screen
// down and row 2 the viewing direction.
Vec3 row(int i) { return {view_matrix[i][0], view_matrix[i][1], view_matrix[i][2]}; }

}  // namespace

TEST(SineTables, EntriesAreTenDegreeSteps) {
    build_sine_tables();
    EXPECT_EQ(sin_table[0], 0.0f);
    EXPECT_EQ(cos_table[0], 1.0f);
    for (int i : {1, 9, 18, 27, 36, 100, 1799, 3600}) {
        // The product is rounded to float before it is widened for the sine, and the exact
        // comparisons rely on the tables taking the same roundings. Index 9 gives about 1.5708, a
        // quarter turn, and index 36 a full one.
        const double a = static_cast<double>(static_cast<float>(i) * 0.17453292f);
        EXPECT_EQ(sin_table[i], static_cast<float>(std::sin(a))) << i;
        EXPECT_EQ(cos_table[i], static_cast<float>(std::cos(a))) << i;
    }
    EXPECT_NEAR(sin_table[9], 1.0f, 1e-6f);
    EXPECT_NEAR(cos_table[18], -1.0f, 1e-6f);
}

TEST(SafeSqrt, RootOfPositivesAndTwoOtherwise) {
    struct Case {
        float x, root;
    };
    // Zero of either sign counts as not positive. The NaN case tells a test for x > 0 from one for
    // x <= 0, which would let NaN through to the root.
    const Case cases[] = {{4.0f, 2.0f},  {2.25f, 1.5f},  {1e-30f, 1e-15f},
                          {0.0f, 2.0f},  {-0.0f, 2.0f},  {-9.0f, 2.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 2.0f},
                          {-std::numeric_limits<float>::infinity(), 2.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(safe_sqrt(c.x), c.root) << c.x;
}

TEST(FaceNormals, NegatedUnitCrossProduct) {
    // Face 0 has the edges (10, 0, 0) and (0, 10, 0), whose cross product is (0, 0, 100); scaled
    // to unit length and negated it is (0, 0, -1). Face 1 swaps two corners, which flips the sign.
    clear_scene();
    // Counter-clockwise seen from +z: the cross product points to +z, the stored normal to -z.
    add_object({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 0}, {3, 3, 3}, {6, 6, 6}},
               {{0, 1, 2}, {0, 2, 1}, {0, 1, 1}, {3, 4, 5}});
    add_light({1, 2, 3});
    compute_face_normals();
    EXPECT_VEC_NEAR(face_normals[0], (Vec3{0, 0, -1}), 1e-7f);
    EXPECT_VEC_NEAR(face_normals[1], (Vec3{0, 0, 1}), 1e-7f);
    // Two equal vertices, three collinear ones, and a light's one-vertex face: zero normals.
    for (int f : {2, 3, 4}) {
        // The comparison is exact, so a NaN from dividing by a zero length would fail here too.
        EXPECT_EQ(face_normals[f].x, 0.0f) << f;
        EXPECT_EQ(face_normals[f].y, 0.0f) << f;
        EXPECT_EQ(face_normals[f].z, 0.0f) << f;
    }
    // A tilted face: unit length and perpendicular to both edges.
    clear_scene();
    add_object({{1, 2, 3}, {4, -1, 2}, {0, 5, 7}}, {{0, 1, 2}});
    compute_face_normals();
    // The edges from the first corner are (3, -3, -1) and (-1, 3, 4), the factors in the two dot
    // products below.
    const Vec3 n = face_normals[0];
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f);
    EXPECT_NEAR(n.x * 3 + n.y * -3 + n.z * -1, 0.0f, 1e-6f);
    EXPECT_NEAR(n.x * -1 + n.y * 3 + n.z * 4, 0.0f, 1e-6f);
}

TEST(ViewMatrix, HorizontalViewAlongYKeepsSceneUpOnScreen) {
    clear_scene();
    camera_eye = {0, 0, 0};
    camera_target = {0, 500, 0};
    build_view_matrix();
    // Scene x stays screen x, scene z becomes negative y because screen y grows downwards, and the
    // distance of 500 is normalised away.
    EXPECT_VEC_NEAR(row(0), (Vec3{1, 0, 0}), 1e-7f);
    EXPECT_VEC_NEAR(row(1), (Vec3{0, 0, -1}), 1e-7f);
    EXPECT_VEC_NEAR(row(2), (Vec3{0, 1, 0}), 1e-7f);
}

TEST(ViewMatrix, RowsAreAnOrthonormalBasis) {
    clear_scene();
    // The viewing directions are (3, -3, 2), (4100, -200, -2500) and (30, 40, -100): short, long
    // and steep. None is vertical, since that case leaves no horizontal axis and has a test of its
    // own.
    const Vec3 eyes[] = {{1, 2, 3}, {-4000, 300, 2500}, {0, 0, 100}};
    const Vec3 targets[] = {{4, -1, 5}, {100, 100, 0}, {30, 40, 0}};
    for (int c = 0; c < 3; ++c) {
        camera_eye = eyes[c];
        camera_target = targets[c];
        build_view_matrix();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const float d = view_matrix[i][0] * view_matrix[j][0] +
                                view_matrix[i][1] * view_matrix[j][1] +
                                view_matrix[i][2] * view_matrix[j][2];
                EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-6f) << c << ": " << i << "," << j;
            }
        // Right-handed the way the screen is: x right, y down, z forward.
        const Vec3 x = row(0), y = row(1), z = row(2);
        // The cross product of rows 0 and 1 must be row 2. A mirrored basis would pass the dot
        // products above and fail here.
        EXPECT_NEAR(x.y * y.z - x.z * y.y, z.x, 1e-6f);
        EXPECT_NEAR(x.z * y.x - x.x * y.z, z.y, 1e-6f);
        EXPECT_NEAR(x.x * y.y - x.y * y.x, z.z, 1e-6f);
    }
}

TEST(Transform, MatchesLib3dsCameraWithObjectsMovedToTheirTracks) {
    clear_scene();
    const int a = add_object({{100, 200, 300}, {150, 180, 320}, {90, 260, 310}}, {{0, 1, 2}});
    const int b = add_object({{-500, 0, 0}, {-400, 50, 10}, {-450, -60, 20}, {-480, 10, 90}},
                             {{0, 1, 2}, {0, 2, 3}});
    add_light({0, 0, 0});
    const int light = add_light({0, 0, 0});
    // This has to follow add_object, which sets the position to the centre. Object a's centre is
    // about (113.3, 213.3, 310), so its first vertex moves from x 100 to about 986.7.
    object_position[a] = {1000, 2000, -300};
    object_position[b] = scene_objects[b].centre;  // a static object stays where it was modelled
    // The normals must be ready before transform_scene, which derives face_facing from them.
    compute_face_normals();
    camera_eye = {-3000, -4000, 1500};
    camera_target = {200, 500, 100};
    const Vec3 light_world = {700, -800, 900};
    view_vertices[light_vertex[light]] = light_world;
    view_vertices[light_vertex[0]] = {0, 0, 0};
    transform_scene();

    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        for (int v = o.first_vertex; v < o.end_vertex; ++v) {
            const Vec3 p = scene_vertices[v];
            const Vec3 world = {p.x - o.centre.x + object_position[i].x,
                                p.y - o.centre.y + object_position[i].y,
                                p.z - o.centre.z + object_position[i].z};
            // Coordinates here run into the thousands, where neighbouring floats are up to about
            // 0.0005 apart, so the tolerance allows a few rounding steps.
            EXPECT_VEC_NEAR(view_vertices[v], lib3ds_view(camera_eye, camera_target, world),
                            2e-3f)
                << "vertex " << v;
        }
    }
    // The light's vertex is transformed in place from the world position it was given.
    EXPECT_VEC_NEAR(view_vertices[light_vertex[light]],
                    lib3ds_view(camera_eye, camera_target, light_world), 2e-3f);
    // face_facing is the view depth of each mesh face's normal.
    for (int f = 0; f < 3; ++f) {
        const Vec3 n = face_normals[f];
        // A normal is a direction, so it must be rotated but not shifted. Putting the eye at the
        // origin and the target at the eye-to-target offset keeps the same rotation and drops the
        // translation.
        const Vec3 origin = lib3ds_view({0, 0, 0}, {camera_target.x - camera_eye.x,
                                                    camera_target.y - camera_eye.y,
                                                    camera_target.z - camera_eye.z},
                                        n);
        EXPECT_NEAR(face_facing[f], origin.z, 1e-6f) << "face " << f;
    }
}

TEST(Transform, LightFacesKeepTheirFacingValue) {
    clear_scene();
    add_object({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
    add_light({5, 5, 5});
    compute_face_normals();
    // Face 0 belongs to the mesh and face 1 to the light. The marker differs from the zero left by
    // clear_scene, so a write of any other value shows.
    face_facing[1] = 123.0f;
    camera_eye = {0, 0, 100};
    // The target is one unit off the vertical, which keeps the view matrix clear of the degenerate
    // case of looking along z.
    camera_target = {0, 1, 0};
    view_vertices[light_vertex[0]] = scene_vertices[light_vertex[0]];
    transform_scene();
    EXPECT_EQ(face_facing[1], 123.0f);
    // The normal is (0, 0, -1) and the viewing direction about (0, 0.01, -1), so the value is
    // close to 1.
    EXPECT_GT(face_facing[0], 0.0f);  // a face whose normal points away from the eye
}

TEST(Transform, EyeOnTheTargetGivesAllZeroViewCoordinates) {
    clear_scene();
    add_object({{10, 20, 30}, {-40, 5, 6}, {7, -80, 9}}, {{0, 1, 2}});
    add_light({0, 0, 0});
    compute_face_normals();
    // The viewing direction is (0, 0, 0) and has no unit vector. The expected result is plain
    // zeros, and the exact comparisons below would reject NaN.
    camera_eye = camera_target = {100, 200, 300};
    // The light is (200, 0, -200) away from the eye, so its zeros must come from the transform and
    // not from where it stands.
    view_vertices[light_vertex[0]] = {300, 200, 100};
    transform_scene();
    for (int v = 0; v < total_vertices; ++v) {
        EXPECT_EQ(view_vertices[v].x, 0.0f) << v;
        EXPECT_EQ(view_vertices[v].y, 0.0f) << v;
        EXPECT_EQ(view_vertices[v].z, 0.0f) << v;
    }
    EXPECT_EQ(face_facing[0], 0.0f);
}

TEST(Transform, LookingAlongTheZAxisLeavesOnlyDepth) {
    struct Case {
        Vec3 eye, target;
        float sign;
    };
    // Looking along z leaves no horizontal axis to derive from the scene's up direction, so x and
    // y collapse to zero. Depth still works: from z 1000 looking down, the vertex at z 30 has
    // depth -(30 - 1000) = 970; from -1000 looking up it has 1030.
    const Case cases[] = {{{0, 0, 1000}, {0, 0, 0}, -1.0f}, {{0, 0, -1000}, {0, 0, 0}, 1.0f}};
    for (const Case& c : cases) {
        clear_scene();
        add_object({{10, 20, 30}, {-40, 5, 6}, {7, -80, 9}}, {{0, 1, 2}});
        compute_face_normals();
        camera_eye = c.eye;
        camera_target = c.target;
        transform_scene();
        for (int v = 0; v < total_vertices; ++v) {
            EXPECT_EQ(view_vertices[v].x, 0.0f) << v;
            EXPECT_EQ(view_vertices[v].y, 0.0f) << v;
            EXPECT_FLOAT_EQ(view_vertices[v].z, c.sign * (scene_vertices[v].z - c.eye.z)) << v;
        }
    }
}

TEST(DepthScale, ScalesOnlyZOfEveryVertex) {
    clear_scene();
    EXPECT_EQ(depth_scale, 1.0f / 156.0f);
    add_object({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
    add_light({5, 5, 5});
    for (int v = 0; v < total_vertices; ++v)
        view_vertices[v] = {static_cast<float>(v), 2.0f * v, 286.0f * (v + 1)};
    view_vertices[total_vertices] = {1, 2, 3};  // beyond the count: untouched
    const float saved = depth_scale;
    // depth_scale is a global whose default is checked at the top of this test, so it is put back
    // before any later check can fail.
    depth_scale = 1.0f / 286.0f;
    scale_view_depth();
    depth_scale = saved;
    for (int v = 0; v < total_vertices; ++v) {
        EXPECT_EQ(view_vertices[v].x, static_cast<float>(v));
        EXPECT_EQ(view_vertices[v].y, 2.0f * v);
        // The expected value multiplies by the reciprocal as scaling does; a division could round
        // differently and break the exact comparison.
        EXPECT_EQ(view_vertices[v].z, 286.0f * (v + 1) * (1.0f / 286.0f));
    }
    EXPECT_EQ(view_vertices[total_vertices].z, 3.0f);
}

TEST(Transform, StaticCameraAndObjectFromTheTracks) {
    // One key each: the eye at its key x 1000, the object where it was modelled.
    clear_scene();
    // clear_scene leaves the tracks alone, so keys from an earlier test would otherwise remain.
    std::memset(camera_track, 0, sizeof camera_track);
    std::memset(target_track, 0, sizeof target_track);
    std::memset(object_tracks, 0, sizeof object_tracks);
    std::memset(object_last_key, 0, sizeof object_last_key);
    add_object({{10, 1000, 0}, {-10, 1000, 0}, {0, 1000, 20}}, {{0, 1, 2}});
    camera_track[0].value = {0, -1, 0};
    target_track[0].value = {0, 1, 0};
    // The last key is index 0 and the current key 1, so the current key already lies past the only
    // key of each track.
    camera_last_key = target_last_key = 0;
    camera_cur_key = target_cur_key = object_cur_key[0] = 1;
    scene_frame = 0.0f;
    // This must come before transform_scene, since it takes the camera and object positions from
    // the tracks. The eye's key value of -1 becomes -1000 in the scene.
    update_animation();
    transform_scene();
    // The eye at (0, -1000, 0) looking along +y: x = scene x, y = -scene z, z = distance.
    EXPECT_VEC_NEAR(view_vertices[0], (Vec3{10, 0, 2000}), 1e-3f);
    EXPECT_VEC_NEAR(view_vertices[1], (Vec3{-10, 0, 2000}), 1e-3f);
    EXPECT_VEC_NEAR(view_vertices[2], (Vec3{0, -20, 2000}), 1e-3f);
}
