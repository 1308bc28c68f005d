// The renderer's speed.
//
// fill_textured_triangle on screen-filling and on small triangles, in pixels per second,
// each beside a baseline loop in the same run that does only the per-pixel minimum for the
// same pixels: one texel load through a computed address and one store. Then one whole scene
// frame (animation, transforms, sort, clear and render, without the present) for each default
// scene and for a stress scene of 9000 faces, and the depth keys with the sort alone. After the table it prints the ratios and the
// frame times against their targets (filler <= 1.5 × baseline on screen-filling triangles;
// a frame under 0.5 ms for the default scenes and under 1 ms for 9000 faces).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "animation/scene_player.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "assets/textures.h"
#include "platform/pc.h"
#include "render/depth_sort.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "render/triangle_filler.h"
#include "show/clock.h"
#include "show/timeline.h"

namespace {

// ---- Fixtures ----------------------------------------------------------------------------

uint8_t page[2 * SCREEN_BYTES];
uint8_t frame[SCREEN_BYTES];

void set_up_buffers() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < 2 * SCREEN_BYTES; ++i) page[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    raster_target = frame;
}

struct Tri {
    int32_t x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2;
};

void load_tri(const Tri& t) {
    raster_tri = {t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, page, t.u0, t.v0, t.u1, t.v1, t.u2, t.v2};
}

// One span of the pixels a set of triangles draws: where it starts, how long, and the texel
// walk of the baseline.
struct Span {
    uint8_t* dest;
    int32_t count;
    uint32_t address, step;
};

// The spans that the filler's triangles cover, read back from a frame drawn with a texture
// that has no colour 0: every row run of drawn pixels of each triangle.
std::vector<Span> spans_of(const std::vector<Tri>& tris, int64_t* pixels) {
    static uint8_t marker[2 * SCREEN_BYTES];
    std::memset(marker, 1, sizeof marker);
    std::vector<Span> spans;
    *pixels = 0;
    for (const Tri& t : tris) {
        std::memset(frame, 0, SCREEN_BYTES);
        load_tri(t);
        raster_tri.texture = marker;
        fill_textured_triangle();
        for (int y = 0; y < SCREEN_H; ++y) {
            int x = 0;
            while (x < SCREEN_W) {
                if (!frame[y * SCREEN_W + x]) {
                    ++x;
                    continue;
                }
                int start = x;
                while (x < SCREEN_W && frame[y * SCREEN_W + x]) ++x;
                // The baseline walks the page diagonally, one texel and a bit per pixel.
                spans.push_back({frame + y * SCREEN_W + start, x - start,
                                 static_cast<uint32_t>((y * SCREEN_W + start) & 0x7FFF) << 16, 0x14000});
                *pixels += x - start;
            }
        }
    }
    return spans;
}

// A triangle larger than the frame on every side: 64000 pixels.
std::vector<Tri> screen_filling() {
    return {{-10, -10, 700, -10, -10, 450, 0, 0, 319, 0, 0, 199}, {-20, 210, 330, -5, 700, 300, 5, 190, 300, 3, 310, 195}};
}

// 10-pixel triangles (4 + 3 + 2 + 1 rows) spread over the frame, with varied texel corners.
std::vector<Tri> small_triangles() {
    std::vector<Tri> tris;
    for (int y = 0; y + 5 < SCREEN_H; y += 7)
        for (int x = 0; x + 5 < SCREEN_W; x += 7) {
            int u = (x * 3) % 300, v = (y * 5) % 180;
            if ((x + y) & 1)
                tris.push_back({x, y, x + 3, y, x, y + 4, u, v, u + 12, v + 2, u + 1, v + 15});
            else
                tris.push_back({x + 3, y, x + 3, y + 4, x - 0, y + 4, u, v, u + 9, v + 11, u + 2, v + 14});
        }
    return tris;
}

// ---- The filler and its baseline ---------------------------------------------------------

void run_filler(benchmark::State& state, const std::vector<Tri>& tris) {
    set_up_buffers();
    int64_t pixels = 0;
    spans_of(tris, &pixels);
    for (auto _ : state) {
        for (const Tri& t : tris) {
            load_tri(t);
            fill_textured_triangle();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["pixels_per_call"] = static_cast<double>(pixels) / static_cast<double>(tris.size());
}

void run_baseline(benchmark::State& state, const std::vector<Tri>& tris) {
    set_up_buffers();
    int64_t pixels = 0;
    const std::vector<Span> spans = spans_of(tris, &pixels);
    for (auto _ : state) {
        for (const Span& s : spans) {
            uint8_t* dest = s.dest;
            uint32_t a = s.address;
            for (int32_t n = s.count; n > 0; --n) {
                *dest++ = page[a >> 16];
                a += s.step;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_FillScreenFilling(benchmark::State& state) { run_filler(state, screen_filling()); }
void BM_BaselineScreenFilling(benchmark::State& state) { run_baseline(state, screen_filling()); }
void BM_FillSmall(benchmark::State& state) { run_filler(state, small_triangles()); }
void BM_BaselineSmall(benchmark::State& state) { run_baseline(state, small_triangles()); }

BENCHMARK(BM_FillScreenFilling);
BENCHMARK(BM_BaselineScreenFilling);
BENCHMARK(BM_FillSmall);
BENCHMARK(BM_BaselineSmall);

// ---- Whole scene frames --------------------------------------------------------------------

std::string data_dir() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "data";
    self[n] = 0;
    std::string dir = self;
    dir = dir.substr(0, dir.find_last_of('/'));  // bin
    dir = dir.substr(0, dir.find_last_of('/'));  // the build directory
    return dir + "/data";
}

void start_machine() {
    static bool started = false;
    if (started) return;
    started = true;
    static std::string dir = data_dir();
    static MachineOptions options;
    options.data_dir = dir.c_str();
    options.headless = true;
    options.fast = true;
    options.sound_none = true;
    machine_start(options);
    ticks_per_second = 100;
    build_sine_tables();
    build_row_offsets();
    init_buffers();
    raster_target = back_buffer;
    proj_cx = SCREEN_CX;
    proj_cy = SCREEN_CY;
}

bool load_default_scene(int number) {
    start_machine();
    const ShowScene& scene = show_scenes[number - 1];
    if (FILE* f = dos_fopen(scene.file, "rb"))
        std::fclose(f);
    else
        return false;
    load_scene_pages(number);
    scene_number = static_cast<uint8_t>(number);
    load_scene(scene.file);
    prepare_scene();
    near_plane = scene.near_plane;
    depth_scale = scene.depth_scale;
    return true;
}

// A rolling terrain of 67 × 67 squares (8978 faces) with 22 lights in the sky beyond it, the
// camera gliding over it: 9000 faces.
void build_stress_scene() {
    start_machine();
    const int side = 67;
    object_count = 1;
    total_vertices = 0;
    total_faces = 0;
    SceneObject& o = scene_objects[0];
    o = {};
    std::strcpy(o.name, "terrain");
    o.first_vertex = 0;
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) {
            const float x = (i - side / 2.0f) * 600.0f, y = j * 600.0f;
            scene_vertices[total_vertices] = {x, y, 800.0f * std::sin(i * 0.4f) * std::cos(j * 0.3f)};
            map_coords[total_vertices] = {static_cast<int16_t>(i * 320 / side), static_cast<int16_t>(j * 200 / side)};
            ++total_vertices;
        }
    o.end_vertex = o.vertex_count = total_vertices;
    o.first_face = 0;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const uint16_t a = static_cast<uint16_t>(j * (side + 1) + i), b = a + 1, c = a + side + 1, d = c + 1;
            scene_faces[total_faces++] = {{a, b, d}, FACE_TRIANGLE, static_cast<uint8_t>((i + j) % 3)};
            scene_faces[total_faces++] = {{a, d, c}, FACE_TRIANGLE, static_cast<uint8_t>((i + j) % 3)};
        }
    o.end_face = o.face_count = total_faces;
    light_count = 0;
    while (total_faces < MAX_FACES) {
        const uint16_t v = total_vertices++;
        scene_vertices[v] = {(light_count % 11 - 5) * 4000.0f, 45000.0f + (light_count / 11) * 8000.0f, 6000.0f};
        light_vertex[light_count] = v;
        light_last_key[light_count] = 0;
        ++light_count;
        scene_faces[total_faces++] = {{v, v, v}, FACE_LIGHT, 0};
    }
    last_face = static_cast<uint16_t>(total_faces - 1);
    object_last_key[0] = 0;
    const Vec3 eye[3] = {{-4.0f, -6.0f, 4.0f}, {0.0f, 8.0f, 3.0f}, {4.0f, 24.0f, 5.0f}};
    const Vec3 look[3] = {{0.0f, 10.0f, 0.0f}, {2.0f, 25.0f, 0.0f}, {-2.0f, 40.0f, 0.0f}};
    for (int k = 0; k < 3; ++k) {
        camera_track[k] = {};
        camera_track[k].value = eye[k];
        camera_track[k].frame = static_cast<uint16_t>(k * 500);
        target_track[k] = {};
        target_track[k].value = look[k];
        target_track[k].frame = static_cast<uint16_t>(k * 500);
    }
    camera_last_key = target_last_key = 2;
    first_frame = 0;
    frame_span = 1000.0f;
    scene_number = 2;
    near_plane = 30.0f;
    depth_scale = 1.0f / 286.0f;
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < SCREEN_BYTES; ++i) picture_page_ptr[p][i] = static_cast<uint8_t>(16 + p * 64 + (i % 61));
}

// Frames through the whole animation, 3000 to a pass as in the show; the keys start over with
// each pass, outside the timing.
void run_scene_frames(benchmark::State& state) {
    scene_length_factor = 52.0;
    set_up_scene();
    const float step = frame_span / 3000.0f;
    float f = static_cast<float>(first_frame);
    for (auto _ : state) {
        scene_frame = f;
        render_scene_frame();
        benchmark::ClobberMemory();
        f += step;
        if (f > first_frame + frame_span) {
            state.PauseTiming();
            set_up_scene();
            f = static_cast<float>(first_frame);
            state.ResumeTiming();
        }
    }
    state.counters["faces"] = total_faces;
}

void BM_SceneFrame1(benchmark::State& state) {
    if (!load_default_scene(1)) {
        state.SkipWithError("no default data set (build/data/objects/pot.3ds)");
        return;
    }
    run_scene_frames(state);
}
void BM_SceneFrame2(benchmark::State& state) {
    if (!load_default_scene(2)) {
        state.SkipWithError("no default data set (build/data/objects/scene2.3ds)");
        return;
    }
    run_scene_frames(state);
}
void BM_SceneFrameStress9000(benchmark::State& state) {
    build_stress_scene();
    run_scene_frames(state);
}

// The depth keys and the sort alone, on the view of one frame in the middle of each scene.
void run_depth_sort(benchmark::State& state) {
    scene_length_factor = 52.0;
    set_up_scene();
    scene_frame = static_cast<float>(first_frame) + frame_span / 2.0f;
    update_animation();
    transform_scene();
    for (auto _ : state) {
        compute_depth_keys();
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = total_faces;
}

void BM_DepthSort2(benchmark::State& state) {
    if (!load_default_scene(2)) {
        state.SkipWithError("no default data set (build/data/objects/scene2.3ds)");
        return;
    }
    run_depth_sort(state);
}
void BM_DepthSortStress9000(benchmark::State& state) {
    build_stress_scene();
    run_depth_sort(state);
}

BENCHMARK(BM_SceneFrame1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFrame2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFrameStress9000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthSort2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthSortStress9000)->Unit(benchmark::kMicrosecond);

// ---- Summary ------------------------------------------------------------------------------

class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Plain runs, or the medians of repeated ones.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            std::string name = r.benchmark_name();
            const std::string median = "_median";
            if (name.size() > median.size() && name.compare(name.size() - median.size(), median.size(), median) == 0)
                name.resize(name.size() - median.size());
            else if (r.run_type == Run::RT_Aggregate)
                continue;
            times[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* a, const char* b) {
            if (!times.count(a) || !times.count(b)) return;
            std::printf("%s / %s = %.2f\n", a, b, times[a] / times[b]);
        };
        std::printf("\n");
        ratio("BM_FillScreenFilling", "BM_BaselineScreenFilling");
        std::printf("  (target: at most 1.5)\n");
        ratio("BM_FillSmall", "BM_BaselineSmall");
        for (const char* name : {"BM_SceneFrame1", "BM_SceneFrame2", "BM_SceneFrameStress9000"})
            if (times.count(name)) std::printf("%s: %.3f ms a frame\n", name, times[name] / 1000.0);
        std::printf("  (targets: under 0.5 ms for the default scenes, under 1 ms for 9000 faces)\n");
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
