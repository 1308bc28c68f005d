// One animation frame of a full scene: update_animation, transform_scene and scale_view_depth,
// for 1000, 3000 and 9000 vertices (as many faces), 50 objects and 75 lights, every track with
// ten keys. "per_vertex" is the cost of one vertex; it stays flat when the cost is linear.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "bench_summary.h"

namespace {

constexpr int OBJECTS = 50;
constexpr int LIGHTS = 75;
constexpr int KEYS = 10;
constexpr int KEY_SPACING = 30;
constexpr float LAST_FRAME = (KEYS - 1) * KEY_SPACING;

void fill_track(TrackKey* keys, int32_t& last_key, int seed) {
    for (int k = 0; k < KEYS; ++k) {
        keys[k] = TrackKey{};
        keys[k].frame = static_cast<uint16_t>(k * KEY_SPACING);
        keys[k].value = {static_cast<float>((seed * 7 + k * 13) % 29) - 14.0f,
                         static_cast<float>((seed * 3 + k * 5) % 31) - 15.0f,
                         static_cast<float>((seed + k * 11) % 17)};
    }
    last_key = KEYS - 1;
}

// A scene of `vertices` vertices and as many faces: 50 meshes, then 75 lights with one vertex
// and one face each.
void build_scene(int vertices) {
    std::memset(scene_faces, 0, sizeof scene_faces);
    const int mesh_vertices = vertices - LIGHTS;
    total_vertices = 0;
    total_faces = 0;
    object_count = OBJECTS;
    for (int i = 0; i < OBJECTS; ++i) {
        SceneObject& o = scene_objects[i];
        const int count = mesh_vertices / OBJECTS + (i < mesh_vertices % OBJECTS ? 1 : 0);
        o.first_vertex = total_vertices;
        o.first_face = total_faces;
        Vec3 sum = {0, 0, 0};
        for (int v = 0; v < count; ++v) {
            const Vec3 p = {static_cast<float>(v % 17) * 100.0f + i * 10.0f,
                            static_cast<float>(v % 13) * 90.0f, static_cast<float>(v % 7) * 80.0f};
            scene_vertices[total_vertices + v] = p;
            sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
            SceneFace& f = scene_faces[total_faces + v];
            f.v[0] = static_cast<uint16_t>(o.first_vertex + v);
            f.v[1] = static_cast<uint16_t>(o.first_vertex + (v + 1) % count);
            f.v[2] = static_cast<uint16_t>(o.first_vertex + (v + 2) % count);
            f.kind = FACE_TRIANGLE;
        }
        total_vertices = static_cast<uint16_t>(total_vertices + count);
        total_faces = static_cast<uint16_t>(total_faces + count);
        o.vertex_count = o.face_count = static_cast<uint16_t>(count);
        o.end_vertex = total_vertices;
        o.end_face = total_faces;
        o.centre = {sum.x / count, sum.y / count, sum.z / count};
        fill_track(object_tracks[i], object_last_key[i], i);
    }
    light_count = LIGHTS;
    for (int j = 0; j < LIGHTS; ++j) {
        const uint16_t v = total_vertices++;
        scene_vertices[v] = {j * 10.0f, j * 20.0f, 500.0f};
        SceneFace& f = scene_faces[total_faces++];
        f.v[0] = f.v[1] = f.v[2] = v;
        f.kind = FACE_LIGHT;
        light_vertex[j] = v;
        fill_track(light_tracks[j], light_last_key[j], 100 + j);
    }
    last_face = static_cast<uint16_t>(total_faces - 1);
    fill_track(camera_track, camera_last_key, 500);
    for (int k = 0; k < KEYS; ++k) camera_track[k].value.z += 40.0f;  // above the scene
    fill_track(target_track, target_last_key, 600);

    build_sine_tables();
    prepare_camera_tracks();
    prepare_object_tracks();
    prepare_light_tracks();
    compute_face_normals();
}

void reset_keys() {
    camera_cur_key = target_cur_key = 1;
    for (int i = 0; i < OBJECTS; ++i) object_cur_key[i] = 1;
    for (int j = 0; j < LIGHTS; ++j) light_cur_key[j] = 1;
    scene_frame = 0.0f;
}

// Frames a third of a frame apart, so that keys are passed now and then; at the end of the
// animation it starts again (a reset of 127 indices).
void next_frame() {
    scene_frame += 0.33f;
    if (scene_frame > LAST_FRAME + 5.0f) reset_keys();
}

void set_counters(benchmark::State& state, int vertices) {
    state.counters["per_vertex"] = benchmark::Counter(
        static_cast<double>(vertices), benchmark::Counter::kIsIterationInvariantRate |
                                           benchmark::Counter::kInvert);
}

void BM_AnimationFrame(benchmark::State& state) {
    const int vertices = static_cast<int>(state.range(0));
    build_scene(vertices);
    reset_keys();
    for (auto _ : state) {
        next_frame();
        update_animation();
        transform_scene();
        scale_view_depth();
        benchmark::DoNotOptimize(view_vertices);
        benchmark::ClobberMemory();
    }
    set_counters(state, vertices);
}
BENCHMARK(BM_AnimationFrame)->Arg(1000)->Arg(3000)->Arg(9000)->Unit(benchmark::kMicrosecond);

// The three passes on their own, at full size.
void BM_UpdateAnimation(benchmark::State& state) {
    build_scene(9000);
    reset_keys();
    for (auto _ : state) {
        next_frame();
        update_animation();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdateAnimation)->Unit(benchmark::kMicrosecond);

void BM_TransformScene(benchmark::State& state) {
    build_scene(9000);
    reset_keys();
    update_animation();
    for (auto _ : state) {
        transform_scene();
        benchmark::DoNotOptimize(view_vertices);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformScene)->Unit(benchmark::kMicrosecond);

void BM_ScaleViewDepth(benchmark::State& state) {
    build_scene(9000);
    reset_keys();
    update_animation();
    transform_scene();
    // Scaled again and again the depths would sink into denormals; a scale of 1 costs the same.
    const float saved = depth_scale;
    depth_scale = 1.0f;
    for (auto _ : state) {
        scale_view_depth();
        benchmark::DoNotOptimize(view_vertices);
        benchmark::ClobberMemory();
    }
    depth_scale = saved;
}
BENCHMARK(BM_ScaleViewDepth)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, [](const MedianReporter& reporter) {
        for (const char* n : {"1000", "3000", "9000"})
            reporter.print_time(
                (std::string("animation frame (tracks, transforms, depth scale) at ") + n + " vertices").c_str(),
                std::string("BM_AnimationFrame/") + n, 1e6, "us", "reported");
    });
}
