// The renderer's speed.
//
// fill_textured_triangle on screen-filling and on small triangles, each beside its floor in the
// same run: the same spans drawn with the per-pixel work alone (one texel gather and one store a
// pixel). Then one whole scene frame (animation, transforms, sort, clear and render, without the
// present) for each default scene and for a stress scene of 9000 faces, and the depth keys with
// the sort alone. The filler, its floor and the default scenes' frames are timed again on the
// finer rasters of hires factors 2 and 4 (the ...At/2 and ...At/4 benchmarks: the same triangles
// with their corners N times further out, the same frames drawn at N×320 by N×200). After the
// table it prints, from the medians of the repetitions, the ratios and the frame times, against
// their targets where they have one (filler <= 1.5 × its floor on screen-filling triangles; a
// frame under 1 ms for 9000 faces). Every benchmark sets up what it reads, so they may run in any
// order (--benchmark_enable_random_interleaving).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "animation/greetings.h"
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
#include "bench_scenes.h"
#include "bench_summary.h"

namespace {

// ---- Fixtures ----------------------------------------------------------------------------

// The page and the frames in one block, so that the distance from the page to a frame is not a
// multiple of 4096 (where texel loads would wait on earlier stores to the same low 12 address bits,
// which no frame of the show does on every pixel).
struct Buffers {
    uint8_t page[2 * SCREEN_BYTES];
    uint8_t frame[RASTER_MAX_BYTES];
    uint8_t floor_frame[RASTER_MAX_BYTES];
};
Buffers buffers;
uint8_t* const page = buffers.page;
uint8_t* const frame = buffers.frame;
uint8_t* const floor_frame = buffers.floor_frame;

// The page the triangles sample, and the filler drawing into `frame`.
void set_up_buffers() {
    for (int i = 0; i < 2 * SCREEN_BYTES; ++i) page[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    raster_target = frame;
}

struct Tri {
    int32_t x0, y0, x1, y1, x2, y2, u0, v0, u1, v1, u2, v2;
};

void load_tri(const Tri& t) {
    raster_tri = {t.x0, t.y0, t.x1, t.y1, t.x2, t.y2, page, t.u0, t.v0, t.u1, t.v1, t.u2, t.v2};
}

// The triangles' corners n times further out, for the raster of hires factor n.
std::vector<Tri> scaled(std::vector<Tri> tris, int32_t n) {
    for (Tri& t : tris) {
        t.x0 *= n, t.y0 *= n, t.x1 *= n, t.y1 *= n, t.x2 *= n, t.y2 *= n;
    }
    return tris;
}

// Two triangles larger than the frame on every side: 128000 pixels (× N² at N×).
std::vector<Tri> screen_filling() {
    return {{-10, -10, 700, -10, -10, 450, 0, 0, 319, 0, 0, 199}, {-20, 210, 330, -5, 700, 300, 5, 190, 300, 3, 310, 195}};
}

// 10-pixel triangles (4 + 3 + 2 + 1 rows) spread over the frame, with varied texel corners (about
// 10 N² pixels at N×).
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

// ---- The filler and its floor --------------------------------------------------------------
//
// The floor of an affine textured span is its per-pixel work alone: one texel gather and one
// store a pixel, u and v stepping in registers, in a loop the compiler vectorises as far as it
// can. The spans are the filler's own (find_raster_spans), found once outside the timing, and
// the floor is checked to draw exactly the filler's pixels before it is timed.

struct Span {
    uint8_t* dest;
    int32_t count;
    uint32_t u, v, du, dv;
};

inline int32_t whole(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }

void add_spans(const Tri& t, uint8_t* target, std::vector<Span>* spans) {
    load_tri(t);
    find_raster_spans();
    for (int32_t k = 0; k < raster_span_count; ++k) {
        const RasterSpan& s = raster_spans[k];
        spans->push_back({target + raster_width * s.row + s.first, s.count, s.u, s.v, s.du, s.dv});
    }
}

typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef int32_t SignedLanes __attribute__((vector_size(16)));
typedef uint8_t Bytes __attribute__((vector_size(16)));

// Texel offsets are worked out LANES pixels at a time in vector registers; each pixel then takes
// its texel with one load and one store. A span of LANES or more ends with the block that ends on
// its last pixel (drawing some pixels again, with the same texels); a shorter one goes pixel by
// pixel.
template <int LANES>
[[gnu::noinline]] void draw_floor_lanes(const Span* spans, size_t n, const uint8_t* texture) {
    constexpr int V = LANES / 4;
    for (size_t k = 0; k < n; ++k) {
        uint8_t* dest = spans[k].dest;
        const uint32_t u = spans[k].u, v = spans[k].v, du = spans[k].du, dv = spans[k].dv;
        const int32_t count = spans[k].count;
        if (count < LANES) {
            uint32_t pu = u, pv = v;
            for (int32_t i = 0; i < count; ++i) {
                dest[i] = texture[whole(pu) + SCREEN_W * whole(pv)];
                pu += du;
                pv += dv;
            }
            continue;
        }
        const Lanes lane = {0, 1, 2, 3};
        Lanes lu[V], lv[V];
        for (int q = 0; q < V; ++q) {
            lu[q] = u + (lane + 4u * q) * du;
            lv[q] = v + (lane + 4u * q) * dv;
        }
        auto block = [&](uint8_t* d) {
            for (int q = 0; q < V; ++q) {
                const SignedLanes o = (reinterpret_cast<SignedLanes>(lu[q]) >> 16) +
                                      SCREEN_W * (reinterpret_cast<SignedLanes>(lv[q]) >> 16);
                d[4 * q + 0] = texture[o[0]];
                d[4 * q + 1] = texture[o[1]];
                d[4 * q + 2] = texture[o[2]];
                d[4 * q + 3] = texture[o[3]];
            }
        };
        int32_t i = 0;
        for (; i + LANES < count; i += LANES) {
            block(dest + i);
            for (int q = 0; q < V; ++q) {
                lu[q] += LANES * du;
                lv[q] += LANES * dv;
            }
        }
        const uint32_t back = static_cast<uint32_t>(count - LANES);
        for (int q = 0; q < V; ++q) {
            lu[q] = (u + back * du) + (lane + 4u * q) * du;
            lv[q] = (v + back * dv) + (lane + 4u * q) * dv;
        }
        block(dest + back);
    }
}

// Sixteen lanes: the fastest of 4, 8 and 16 on this code.
void draw_floor(const Span* spans, size_t n, const uint8_t* texture) { draw_floor_lanes<16>(spans, n, texture); }

void fill_all(const std::vector<Tri>& tris) {
    for (const Tri& t : tris) {
        load_tri(t);
        fill_textured_triangle();
    }
}

// The floor's spans for `tris`, drawing into floor_frame; false if they do not draw the
// filler's pixels.
bool floor_spans(const std::vector<Tri>& tris, std::vector<Span>* spans, int64_t* pixels) {
    set_up_buffers();
    spans->clear();
    for (const Tri& t : tris) add_spans(t, floor_frame, spans);
    *pixels = 0;
    for (const Span& s : *spans) *pixels += s.count;
    std::memset(frame, 0, RASTER_MAX_BYTES);
    fill_all(tris);
    std::memset(floor_frame, 0, RASTER_MAX_BYTES);
    draw_floor(spans->data(), spans->size(), page);
    return std::memcmp(frame, floor_frame, RASTER_MAX_BYTES) == 0;
}

void run_filler(benchmark::State& state, const std::vector<Tri>& tris) {
    std::vector<Span> spans;
    int64_t pixels = 0;
    if (!floor_spans(tris, &spans, &pixels)) {
        state.SkipWithError("the floor does not draw the filler's pixels");
        return;
    }
    for (auto _ : state) {
        fill_all(tris);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["pixels_per_triangle"] = static_cast<double>(pixels) / static_cast<double>(tris.size());
}

void run_floor(benchmark::State& state, const std::vector<Tri>& tris) {
    std::vector<Span> spans;
    int64_t pixels = 0;
    if (!floor_spans(tris, &spans, &pixels)) {
        state.SkipWithError("the floor does not draw the filler's pixels");
        return;
    }
    for (auto _ : state) {
        draw_floor(spans.data(), spans.size(), page);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

// The raster of hires factor n for a benchmark; n again.
int32_t at_hires(int32_t n) {
    set_hires_factor(n);
    return n;
}

// At N×: BM_...At/N; at 1× under the names they had before there were others.
void BM_FillScreenFillingAt(benchmark::State& state, int32_t n) {
    run_filler(state, scaled(screen_filling(), at_hires(n)));
}
void BM_FloorScreenFillingAt(benchmark::State& state, int32_t n) {
    run_floor(state, scaled(screen_filling(), at_hires(n)));
}
void BM_FillSmallAt(benchmark::State& state, int32_t n) { run_filler(state, scaled(small_triangles(), at_hires(n))); }
void BM_FloorSmallAt(benchmark::State& state, int32_t n) { run_floor(state, scaled(small_triangles(), at_hires(n))); }
void BM_FillScreenFilling(benchmark::State& state) { BM_FillScreenFillingAt(state, 1); }
void BM_FloorScreenFilling(benchmark::State& state) { BM_FloorScreenFillingAt(state, 1); }
void BM_FillSmall(benchmark::State& state) { BM_FillSmallAt(state, 1); }
void BM_FloorSmall(benchmark::State& state) { BM_FloorSmallAt(state, 1); }

BENCHMARK(BM_FillScreenFilling);
BENCHMARK(BM_FloorScreenFilling);
BENCHMARK(BM_FillSmall);
BENCHMARK(BM_FloorSmall);
BENCHMARK_CAPTURE(BM_FillScreenFillingAt, 2, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorScreenFillingAt, 2, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FillSmallAt, 2, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorSmallAt, 2, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FillScreenFillingAt, 4, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorScreenFillingAt, 4, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FillSmallAt, 4, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorSmallAt, 4, 4)->Unit(benchmark::kMicrosecond);

// ---- Whole scene frames --------------------------------------------------------------------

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

void BM_SceneFrame1At(benchmark::State& state, int32_t n) {
    if (!load_default_scene(1)) {
        state.SkipWithError("no default data set (build/data/objects/pot.3ds)");
        return;
    }
    at_hires(n);
    run_scene_frames(state);
}
void BM_SceneFrame2At(benchmark::State& state, int32_t n) {
    if (!load_default_scene(2)) {
        state.SkipWithError("no default data set (build/data/objects/scene2.3ds)");
        return;
    }
    at_hires(n);
    run_scene_frames(state);
}
void BM_SceneFrame1(benchmark::State& state) { BM_SceneFrame1At(state, 1); }
void BM_SceneFrame2(benchmark::State& state) { BM_SceneFrame2At(state, 1); }
void BM_SceneFrameStress9000(benchmark::State& state) {
    build_stress_scene();
    run_scene_frames(state);
}

// One greetings line of 11 characters ("Archive.org") over a frame, as the second scene writes
// it, at N×.
void BM_GreetingsLineAt(benchmark::State& state, int32_t n) {
    start_machine();
    load_font();
    at_hires(n);
    clear_back_buffer();
    for (auto _ : state) {
        draw_text_line(88, 39, 3, 1);
        benchmark::ClobberMemory();
    }
}
void BM_GreetingsLine(benchmark::State& state) { BM_GreetingsLineAt(state, 1); }
BENCHMARK(BM_GreetingsLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GreetingsLineAt, 2, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GreetingsLineAt, 4, 4)->Unit(benchmark::kMicrosecond);

// The depth keys and the sort alone, on the view of one frame in the middle of each scene.
void run_depth_sort(benchmark::State& state) {
    scene_length_factor = 52.0;
    set_up_scene();
    view_frame(0.5f);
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
BENCHMARK_CAPTURE(BM_SceneFrame1At, 2, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFrame2At, 2, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFrame1At, 4, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFrame2At, 4, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFrameStress9000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthSort2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthSortStress9000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, [](const MedianReporter& reporter) {
        reporter.print_time("filler, two screen-filling triangles (128000 pixels)", "BM_FillScreenFilling", 1e6, "us",
                            "reported");
        reporter.print_time("floor, the same pixels", "BM_FloorScreenFilling", 1e6, "us", "reported");
        reporter.print_time("filler, 1260 10-pixel triangles", "BM_FillSmall", 1e6, "us", "reported");
        reporter.print_time("floor, the same pixels", "BM_FloorSmall", 1e6, "us", "reported");
        reporter.print_ratio("filler / floor, screen-filling triangles", "BM_FillScreenFilling",
                             "BM_FloorScreenFilling", "target <= 1.5");
        reporter.print_ratio("filler / floor, 10-pixel triangles", "BM_FillSmall", "BM_FloorSmall", "reported");
        for (const char* n : {"2", "4"}) {
            const std::string at = std::string("/") + n, x = std::string(" at ") + n + "x";
            reporter.print_time(("filler, screen-filling triangles" + x).c_str(), "BM_FillScreenFillingAt" + at, 1e6,
                                "us", "reported");
            reporter.print_time(("floor, the same pixels" + x).c_str(), "BM_FloorScreenFillingAt" + at, 1e6, "us",
                                "reported");
            reporter.print_ratio(("filler / floor, screen-filling triangles" + x).c_str(),
                                 "BM_FillScreenFillingAt" + at, "BM_FloorScreenFillingAt" + at, "reported");
            reporter.print_ratio(("filler / floor, 10-pixel triangles scaled" + x).c_str(), "BM_FillSmallAt" + at,
                                 "BM_FloorSmallAt" + at, "reported");
        }
        reporter.print_time("scene 1 frame", "BM_SceneFrame1", 1e3, "ms", "reported");
        reporter.print_time("scene 2 frame", "BM_SceneFrame2", 1e3, "ms", "reported");
        for (const char* n : {"2", "4"}) {
            const std::string at = std::string("/") + n, x = std::string(" at ") + n + "x";
            reporter.print_time(("scene 1 frame" + x).c_str(), "BM_SceneFrame1At" + at, 1e3, "ms", "reported");
            reporter.print_time(("scene 2 frame" + x).c_str(), "BM_SceneFrame2At" + at, 1e3, "ms", "reported");
        }
        reporter.print_time("greetings line", "BM_GreetingsLine", 1e6, "us", "reported");
        reporter.print_time("greetings line at 2x", "BM_GreetingsLineAt/2", 1e6, "us", "reported");
        reporter.print_time("greetings line at 4x", "BM_GreetingsLineAt/4", 1e6, "us", "reported");
        reporter.print_time("9000-face frame", "BM_SceneFrameStress9000", 1e3, "ms", "target < 1 ms");
        reporter.print_time("scene 2 depth keys and sort", "BM_DepthSort2", 1e3, "ms", "part of the frame");
        reporter.print_time("9000-face depth keys and sort", "BM_DepthSortStress9000", 1e3, "ms", "part of the frame");
    });
}
