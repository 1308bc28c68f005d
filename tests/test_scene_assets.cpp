// The two generated scene files, objects/pot.3ds and objects/scene2.3ds: read back by lib3ds
// and by the show's own reader and preparation, then flown through with the show's own tracks.
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "support/default_data.h"
#include "support/test_machine.h"

namespace {

struct SceneCase {
    const char* file;  // under the data directory
    int scene_number;
    double near_units;        // near plane times the focal length, in file units
    double seconds;           // how long the show plays it
    double length_factor;     // the scene length it maps the frame range over, in seconds
    std::vector<std::string> must_name;  // each occurs in some mesh name
};

const SceneCase SCENES[] = {
    {"objects/pot.3ds", 1, 60.0 * 156.0 / 1000.0, 52.6, 52.6, {"lumo", "Tri", "sky"}},
    {"objects/scene2.3ds", 2, 30.0 * 286.0 / 1000.0, 46.0, 52.0, {"myfloor", "myciel", "selk", "duck"}},
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.file; }

std::string data_path(const char* file) { return default_data_dir() + "/" + file; }

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page rules of each scene, in their order: the first name part that occurs wins.
int expected_page(int scene, const std::string& name) {
    static const std::vector<std::pair<std::string, int>> rules1 = {{"lumo", 0}, {"Tri", 1}};
    static const std::vector<std::pair<std::string, int>> rules2 = {
        {"myfloor", 0}, {"myciel", 1}, {"selk", 1}, {"duck", 3}};
    for (const auto& [part, page] : scene == 1 ? rules1 : rules2)
        if (name.find(part) != std::string::npos) return page;
    return 2;
}

void load(const SceneCase& c) {
    start_test_machine(default_data_dir().c_str());
    scene_number = static_cast<uint8_t>(c.scene_number);
    load_scene(data_path(c.file).c_str());
    prepare_scene();
}

class SceneFile : public ::testing::TestWithParam<SceneCase> {};

std::string case_name(const ::testing::TestParamInfo<SceneCase>& info) {
    return info.param.scene_number == 1 ? "Pot" : "Scene2";
}

// ---- lib3ds reads the same files -------------------------------------------------------------

template <typename Key>
void expect_rising(const Key* keys, const std::string& what) {
    int last = -1;
    for (const Key* k = keys; k; k = k->next) {
        EXPECT_GT(k->tcb.frame, last) << what;
        last = k->tcb.frame;
    }
}

int count_keys(const Lib3dsLin3Key* k) {
    int n = 0;
    for (; k; k = k->next) ++n;
    return n;
}

TEST_P(SceneFile, Lib3dsReadsMeshesNodesAndTracks) {
    const SceneCase& c = GetParam();
    Lib3dsFile* f = lib3ds_file_load(data_path(c.file).c_str());
    ASSERT_NE(f, nullptr);
    std::set<std::string> mesh_names;
    for (Lib3dsMesh* m = f->meshes; m; m = m->next) {
        mesh_names.insert(m->name);
        EXPECT_GT(m->faces, 0u) << m->name;
        EXPECT_EQ(m->texels, m->points) << m->name << ": one mapping per vertex";
        for (unsigned i = 0; i < m->texels; ++i) {
            EXPECT_GE(m->texelL[i][0], 0.0f);
            EXPECT_LT(m->texelL[i][0], 1.0f);
            EXPECT_GE(m->texelL[i][1], 0.0f);
            EXPECT_LT(m->texelL[i][1], 1.0f);
        }
        for (unsigned i = 0; i < m->faces; ++i)
            for (int k = 0; k < 3; ++k) ASSERT_LT(m->faceL[i].points[k], m->points) << m->name;
    }
    for (const std::string& part : c.must_name) {
        bool found = false;
        for (const std::string& n : mesh_names) found = found || n.find(part) != std::string::npos;
        EXPECT_TRUE(found) << "no mesh named ..." << part << "...";
    }
    ASSERT_NE(f->cameras, nullptr);
    EXPECT_NE(f->lights, nullptr);

    int moving_objects = 0, moving_lights = 0, camera_keys = 0, target_keys = 0;
    std::set<std::string> object_nodes;
    for (Lib3dsNode* n = f->nodes; n; n = n->next) {
        const std::string what = n->name;
        switch (n->type) {
            case LIB3DS_OBJECT_NODE:
                object_nodes.insert(n->name);
                expect_rising(n->data.object.pos_track.keyL, what);
                if (count_keys(n->data.object.pos_track.keyL) >= 5) ++moving_objects;
                break;
            case LIB3DS_LIGHT_NODE:
                expect_rising(n->data.light.pos_track.keyL, what);
                if (count_keys(n->data.light.pos_track.keyL) >= 5) ++moving_lights;
                break;
            case LIB3DS_CAMERA_NODE:
                expect_rising(n->data.camera.pos_track.keyL, what);
                camera_keys = count_keys(n->data.camera.pos_track.keyL);
                break;
            case LIB3DS_TARGET_NODE:
                expect_rising(n->data.target.pos_track.keyL, what);
                target_keys = count_keys(n->data.target.pos_track.keyL);
                break;
            default:
                break;
        }
    }
    EXPECT_EQ(object_nodes, mesh_names) << "every mesh has its keyframer node of the same name";
    EXPECT_GE(camera_keys, 5);
    EXPECT_GE(target_keys, 5);
    EXPECT_GE(moving_objects, 3);
    EXPECT_GE(moving_lights, 3);
    EXPECT_LT(f->segment_from, f->segment_to);
    lib3ds_file_free(f);
}

// The eye is the camera node's track and the point looked at the target node's, in lib3ds's
// reading by chunk kind and in the show's reading by node number alike.
TEST_P(SceneFile, ShowAndLib3dsAgreeOnEyeAndTarget) {
    const SceneCase& c = GetParam();
    Lib3dsFile* f = lib3ds_file_load(data_path(c.file).c_str());
    ASSERT_NE(f, nullptr);
    load(c);
    const Lib3dsLin3Key* eye = nullptr;
    const Lib3dsLin3Key* target = nullptr;
    for (Lib3dsNode* n = f->nodes; n; n = n->next) {
        if (n->type == LIB3DS_CAMERA_NODE) eye = n->data.camera.pos_track.keyL;
        if (n->type == LIB3DS_TARGET_NODE) target = n->data.target.pos_track.keyL;
    }
    struct Pair {
        const Lib3dsLin3Key* keys;
        const TrackKey* show;
        int32_t last;
    };
    for (const Pair& p : {Pair{eye, camera_track, camera_last_key}, Pair{target, target_track, target_last_key}}) {
        ASSERT_EQ(count_keys(p.keys), p.last + 1);
        int i = 0;
        for (const Lib3dsLin3Key* k = p.keys; k; k = k->next, ++i) {
            EXPECT_EQ(k->tcb.frame, p.show[i].frame);
            EXPECT_EQ(k->value[0], p.show[i].value.x);
            EXPECT_EQ(k->value[1], p.show[i].value.y);
            EXPECT_EQ(k->value[2], p.show[i].value.z);
        }
    }
    lib3ds_file_free(f);
}

// ---- the show's reader and preparation ---------------------------------------------------------

TEST_P(SceneFile, FitsTheSceneTables) {
    const SceneCase& c = GetParam();
    load(c);
    EXPECT_LE(object_count, MAX_OBJECTS);
    EXPECT_LE(total_vertices, MAX_VERTICES);
    EXPECT_LE(total_faces, MAX_FACES);
    EXPECT_LE(light_count, MAX_LIGHTS);
    EXPECT_LE(node_count, MAX_NODES);
    EXPECT_GT(light_count, 0);
    EXPECT_LT(camera_last_key, MAX_KEYS);
    EXPECT_LT(target_last_key, MAX_KEYS);
    for (int i = 0; i < object_count; ++i) EXPECT_LT(object_last_key[i], MAX_KEYS);
    for (int i = 0; i < light_count; ++i) EXPECT_LT(light_last_key[i], MAX_KEYS);
    int mesh_faces = 0, mesh_vertices = 0;
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        EXPECT_GT(o.face_count, 0);
        EXPECT_LT(std::strlen(o.name), sizeof o.name);
        mesh_faces += o.face_count;
        mesh_vertices += o.vertex_count;
    }
    EXPECT_EQ(mesh_faces + light_count, total_faces);
    EXPECT_EQ(mesh_vertices + light_count, total_vertices);
}

TEST_P(SceneFile, EveryObjectGetsThePageOfItsName) {
    const SceneCase& c = GetParam();
    load(c);
    std::set<int> used;
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        const int page = expected_page(c.scene_number, o.name);
        used.insert(page);
        for (int f = o.first_face; f < o.end_face; ++f) ASSERT_EQ(scene_faces[f].page, page) << o.name;
    }
    const std::set<int> all = c.scene_number == 1 ? std::set<int>{0, 1, 2} : std::set<int>{0, 1, 2, 3};
    EXPECT_EQ(used, all) << "every page of the scene textures something";
}

TEST_P(SceneFile, TracksRiseAndMovingObjectsComeFirst) {
    const SceneCase& c = GetParam();
    load(c);
    const float end = first_frame + frame_span;
    auto check = [&](const TrackKey* keys, int32_t last, const char* what, int index) {
        for (int k = 0; k <= last; ++k) {
            EXPECT_GE(keys[k].frame, first_frame) << what << index;
            EXPECT_LE(keys[k].frame, end) << what << index;
            if (k > 0) {
                EXPECT_GT(keys[k].frame, keys[k - 1].frame) << what << index << " key " << k;
            }
        }
    };
    check(camera_track, camera_last_key, "eye", 0);
    check(target_track, target_last_key, "target", 0);
    EXPECT_GE(camera_last_key, 4);
    EXPECT_GE(target_last_key, 4);
    // The tangent passes stop at the first track of fewer than two keys, so every track with
    // several keys comes before every track without; and none has just two keys.
    int moving = 0;
    bool still_seen = false;
    for (int i = 0; i < object_count; ++i) {
        check(object_tracks[i], object_last_key[i], "object ", i);
        EXPECT_NE(object_last_key[i], 1) << scene_objects[i].name;
        if (object_last_key[i] >= 2) {
            EXPECT_FALSE(still_seen) << scene_objects[i].name << " moves behind a still object";
            ++moving;
        } else {
            still_seen = true;
        }
    }
    EXPECT_GE(moving, 3);
    moving = 0;
    still_seen = false;
    for (int i = 0; i < light_count; ++i) {
        check(light_tracks[i], light_last_key[i], "light ", i);
        EXPECT_NE(light_last_key[i], 1);
        if (light_last_key[i] >= 2) {
            EXPECT_FALSE(still_seen) << "light " << i << " moves behind a still light";
            ++moving;
        } else {
            still_seen = true;
        }
    }
    EXPECT_GE(moving, 3);
}

// Mapping coordinates stay on the page, and no face spans a fold of the page: the reader
// brings every coordinate into the page, so a face that was meant to run across the page's
// edge would stretch back over most of it.
TEST_P(SceneFile, MappingStaysOnThePageWithoutFolds) {
    const SceneCase& c = GetParam();
    load(c);
    int widest_u = 0, widest_v = 0;
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        for (int v = o.first_vertex; v < o.end_vertex; ++v) {
            ASSERT_GE(map_coords[v].u, 0) << o.name;
            ASSERT_LT(map_coords[v].u, 320) << o.name;
            ASSERT_GE(map_coords[v].v, 0) << o.name;
            ASSERT_LT(map_coords[v].v, 200) << o.name;
        }
        for (int f = o.first_face; f < o.end_face; ++f) {
            const SceneFace& face = scene_faces[f];
            int u[3], v[3];
            for (int k = 0; k < 3; ++k) {
                u[k] = map_coords[face.v[k]].u;
                v[k] = map_coords[face.v[k]].v;
            }
            widest_u = std::max(widest_u, *std::max_element(u, u + 3) - *std::min_element(u, u + 3));
            widest_v = std::max(widest_v, *std::max_element(v, v + 3) - *std::min_element(v, v + 3));
        }
    }
    EXPECT_LE(widest_u, 192);
    EXPECT_LE(widest_v, 120);
}

// ---- shape: which faces close a solid, which way they face -------------------------------------

using Point = std::tuple<long, long, long>;
Point snap(const Vec3& v) { return {std::lround(v.x), std::lround(v.y), std::lround(v.z)}; }

// An object is closed when every edge, taken by the places of its ends, is used once in each
// direction.
bool is_closed(const SceneObject& o) {
    std::map<std::pair<Point, Point>, int> edges;
    for (int f = o.first_face; f < o.end_face; ++f) {
        for (int k = 0; k < 3; ++k) {
            Point a = snap(scene_vertices[scene_faces[f].v[k]]), b = snap(scene_vertices[scene_faces[f].v[(k + 1) % 3]]);
            ++edges[{a, b}];
        }
    }
    for (const auto& [edge, n] : edges) {
        auto back = edges.find({edge.second, edge.first});
        if (n != 1 || back == edges.end() || back->second != 1) return false;
    }
    return true;
}

// Six times the volume enclosed, positive when the faces turn counter-clockwise seen from
// outside (the side the show draws).
double signed_volume(const SceneObject& o) {
    double sum = 0.0;
    for (int f = o.first_face; f < o.end_face; ++f) {
        const Vec3& a = scene_vertices[scene_faces[f].v[0]];
        const Vec3& b = scene_vertices[scene_faces[f].v[1]];
        const Vec3& c = scene_vertices[scene_faces[f].v[2]];
        sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
               double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
    return sum;
}

// In the first scene faces below 630 are drawn from both sides: they are exactly the open
// surfaces (and the lights' faces); every closed object lies above them.
TEST(PotScene, TheFacesDrawnFromBothSidesAreTheOpenSurfaces) {
    load(SCENES[0]);
    int open_faces = 0;
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        if (is_closed(o)) {
            EXPECT_GE(o.first_face, 630) << o.name << " is closed: its back faces would be drawn";
        } else {
            EXPECT_LE(o.end_face, 630) << o.name << " is open: it must be seen from both sides";
            open_faces += o.face_count;
        }
    }
    for (int f = 0; f < 630; ++f)
        if (scene_faces[f].kind == FACE_LIGHT) ++open_faces;
    EXPECT_EQ(open_faces, 630) << "the faces drawn from both sides are all used";
}

// Closed objects face outwards, except the sky, which the camera sees from inside.
TEST_P(SceneFile, ClosedObjectsFaceTheCamera) {
    const SceneCase& c = GetParam();
    load(c);
    int closed = 0;
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        if (!is_closed(o)) continue;
        ++closed;
        if (std::string(o.name) == "sky")
            EXPECT_LT(signed_volume(o), 0.0) << o.name;
        else
            EXPECT_GT(signed_volume(o), 0.0) << o.name;
    }
    EXPECT_GE(closed, 3);
}

Vec3 face_normal(int f) {
    const Vec3& a = scene_vertices[scene_faces[f].v[0]];
    const Vec3& b = scene_vertices[scene_faces[f].v[1]];
    const Vec3& c = scene_vertices[scene_faces[f].v[2]];
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {float(n[0] / l), float(n[1] / l), float(n[2] / l)};
}

// The hall: the floor faces up, the sky overhead faces down, every wall face has a twin facing
// the other way, and the columns face out from their axes.
TEST(HallScene, RoomSurfacesFaceIntoTheHall) {
    load(SCENES[1]);
    int walls = 0, columns = 0;
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        const std::string name = o.name;
        for (int f = o.first_face; f < o.end_face; ++f) {
            const Vec3 n = face_normal(f);
            if (name == "myfloor") {
                EXPECT_GT(n.z, 0.99f);
            }
            if (name == "myciel") {
                EXPECT_LT(n.z, -0.99f);
            }
            if (name.rfind("column", 0) == 0) {
                const Vec3& a = scene_vertices[scene_faces[f].v[0]];
                const double rx = a.x - o.centre.x, ry = a.y - o.centre.y;
                EXPECT_GE(n.x * rx + n.y * ry, 0.0) << name << " face " << f;
            }
        }
        if (name.find("selk") != std::string::npos) {
            ++walls;
            std::multiset<std::vector<uint16_t>> turns;
            for (int f = o.first_face; f < o.end_face; ++f) {
                std::vector<uint16_t> v(scene_faces[f].v, scene_faces[f].v + 3);
                std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
                turns.insert(v);
            }
            for (int f = o.first_face; f < o.end_face; ++f) {
                std::vector<uint16_t> v = {scene_faces[f].v[0], scene_faces[f].v[2], scene_faces[f].v[1]};
                std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
                EXPECT_EQ(turns.count(v), 1u) << name << " face " << f << " has no twin";
            }
        }
        if (name.rfind("column", 0) == 0) ++columns;
    }
    EXPECT_EQ(walls, 4);
    EXPECT_GE(columns, 4);
}

// ---- the flight, on the show's own tracks -----------------------------------------------------

struct Flight {
    std::vector<Vec3> eye, target;
    std::vector<std::vector<Vec3>> objects, lights;
};

// Plays the scene's tracks as the scene player does at 70 frames a second.
Flight fly(const SceneCase& c) {
    load(c);
    start_tracks();
    Flight out;
    const int steps = static_cast<int>(c.seconds * 70.0);
    for (int s = 0; s <= steps; ++s) {
        const double t = s / 70.0;
        scene_frame = static_cast<float>(first_frame + frame_span * t / c.length_factor);
        update_animation();
        out.eye.push_back(camera_eye);
        out.target.push_back(camera_target);
        out.objects.emplace_back(object_position, object_position + object_count);
        std::vector<Vec3> l;
        for (int i = 0; i < light_count; ++i) l.push_back(view_vertices[light_vertex[i]]);
        out.lights.push_back(l);
    }
    return out;
}

double distance(const Vec3& a, const Vec3& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The distance from p to the triangle a, b, c (closest point by regions).
double point_triangle(const double p[3], const double a[3], const double b[3], const double c[3]) {
    auto sub = [](const double* x, const double* y, double* o) {
        for (int i = 0; i < 3; ++i) o[i] = x[i] - y[i];
    };
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    double ab[3], ac[3], ap[3], bp[3], cp[3], q[3];
    sub(b, a, ab);
    sub(c, a, ac);
    sub(p, a, ap);
    auto at = [&](double v, double w) {
        for (int i = 0; i < 3; ++i) q[i] = a[i] + ab[i] * v + ac[i] * w;
        double d[3];
        sub(p, q, d);
        return std::sqrt(dot(d, d));
    };
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return at(0, 0);
    sub(p, b, bp);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return at(1, 0);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(d1 / (d1 - d3), 0);
    sub(p, c, cp);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return at(0, 1);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(0, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(1 - w, w);
    }
    const double denom = 1.0 / (va + vb + vc);
    return at(vb * denom, vc * denom);
}

// Over the whole flight the eye keeps well clear of every face, wherever its object has moved
// (so nothing is cut open by the near plane and the camera passes through no wall), and of
// every light.
TEST_P(SceneFile, TheEyeKeepsClearOfEverySurface) {
    const SceneCase& c = GetParam();
    const Flight flight = fly(c);
    const double clear = 1.5 * c.near_units * 1000.0;
    double nearest = 1e30, nearest_light = 1e30;
    int worst_step = 0;
    std::string worst;
    for (size_t s = 0; s < flight.eye.size(); ++s) {
        const double p[3] = {flight.eye[s].x, flight.eye[s].y, flight.eye[s].z};
        for (int i = 0; i < object_count; ++i) {
            const SceneObject& o = scene_objects[i];
            const Vec3& at = flight.objects[s][i];
            const double shift[3] = {double(at.x) - o.centre.x, double(at.y) - o.centre.y, double(at.z) - o.centre.z};
            for (int f = o.first_face; f < o.end_face; ++f) {
                double corner[3][3];
                for (int k = 0; k < 3; ++k) {
                    const Vec3& v = scene_vertices[scene_faces[f].v[k]];
                    corner[k][0] = v.x + shift[0];
                    corner[k][1] = v.y + shift[1];
                    corner[k][2] = v.z + shift[2];
                }
                const double d = point_triangle(p, corner[0], corner[1], corner[2]);
                if (d < nearest) {
                    nearest = d;
                    worst = o.name;
                    worst_step = static_cast<int>(s);
                }
            }
        }
        for (const Vec3& l : flight.lights[s]) nearest_light = std::min(nearest_light, distance(l, flight.eye[s]));
    }
    EXPECT_GE(nearest, clear) << "the eye comes within " << nearest / 1000.0 << " of " << worst << " at "
                              << worst_step / 70.0 << " s";
    EXPECT_GE(nearest_light, 20000.0);
}

// View coordinates of p as the show computes them (x right, y down, z ahead), roll 0.
Vec3 to_view(const Vec3& eye, const Vec3& target, const Vec3& p) {
    double f[3] = {double(target.x) - eye.x, double(target.y) - eye.y, double(target.z) - eye.z};
    const double lf = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& x : f) x /= lf;
    double r[3] = {-f[1], f[0], 0.0};  // F x (0, 0, -1)
    const double lr = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    for (double& x : r) x /= lr;
    const double w[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const double d[3] = {double(p.x) - eye.x, double(p.y) - eye.y, double(p.z) - eye.z};
    return {float(-(r[0] * d[0] + r[1] * d[1] + r[2] * d[2])), float(w[0] * d[0] + w[1] * d[1] + w[2] * d[2]),
            float(f[0] * d[0] + f[1] * d[1] + f[2] * d[2])};
}

// The pot stays in the picture, upright and big, for the whole scene.
TEST(PotScene, ThePotFillsThePictureThroughout) {
    const Flight flight = fly(SCENES[0]);
    int pot = -1;
    for (int i = 0; i < object_count; ++i)
        if (std::string(scene_objects[i].name) == "lumopot") pot = i;
    ASSERT_GE(pot, 0);
    double off_x = 0, off_y = 0, shortest = 1e9;
    for (size_t s = 0; s < flight.eye.size(); ++s) {
        const Vec3& at = flight.objects[s][pot];
        const Vec3 centre = to_view(flight.eye[s], flight.target[s], at);
        ASSERT_GT(centre.z, 0.0f) << s / 70.0 << " s";
        off_x = std::max(off_x, std::abs(156.0 * centre.x / centre.z));
        off_y = std::max(off_y, std::abs(156.0 * centre.y / centre.z));
        // The lip is above the foot on the screen (y grows downwards), and the pot stands tall.
        const Vec3 lip = to_view(flight.eye[s], flight.target[s], {at.x, at.y, at.z + 37000.0f});
        const Vec3 foot = to_view(flight.eye[s], flight.target[s], {at.x, at.y, at.z - 36000.0f});
        shortest = std::min(shortest, 156.0 * foot.y / foot.z - 156.0 * lip.y / lip.z);
    }
    EXPECT_LT(off_x, 100.0) << "columns from the middle";
    EXPECT_LT(off_y, 60.0) << "rows from the middle";
    EXPECT_GT(shortest, 70.0) << "rows from foot to lip";
}

// The camera looks no further up or down than the floor and the sky overhead stay drawn (the
// renderer drops faces turned more than a little away from the viewing direction).
TEST(HallScene, TheCameraLooksAlmostLevel) {
    const Flight flight = fly(SCENES[1]);
    double steepest = 0.0;
    size_t when = 0;
    for (size_t s = 0; s < flight.eye.size(); ++s) {
        const double dx = double(flight.target[s].x) - flight.eye[s].x, dy = double(flight.target[s].y) - flight.eye[s].y,
                     dz = double(flight.target[s].z) - flight.eye[s].z;
        const double slope = std::abs(dz) / std::sqrt(dx * dx + dy * dy + dz * dz);
        if (slope > steepest) {
            steepest = slope;
            when = s;
        }
    }
    EXPECT_LT(steepest, 0.28) << "at " << when / 70.0 << " s";
}

// ---- the generator ----------------------------------------------------------------------------

TEST(SceneGenerator, TwoRunsWriteTheSameBytes) {
    std::vector<std::vector<char>> runs[2];
    for (auto& run : runs) {
        const std::string dir = make_temp_dir();
        const std::string command = std::string(LUMO_BIN_DIR) + "/lumo-assets " + dir + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const char* f : {"/objects/pot.3ds", "/objects/scene2.3ds"}) run.push_back(file_bytes(dir + f));
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(runs[0][i].size(), 1000u);
        EXPECT_TRUE(runs[0][i] == runs[1][i]) << "file " << i;
        EXPECT_TRUE(runs[0][i] == file_bytes(data_path(SCENES[i].file))) << "the build's data set, file " << i;
    }
}


}  // namespace

INSTANTIATE_TEST_SUITE_P(Generated, SceneFile, ::testing::ValuesIn(SCENES), case_name);
