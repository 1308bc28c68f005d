// The depth sort and the face renderer's own work, frame by frame through the default scenes.
//
// The keys of every tenth frame of each scene's 3000 are taken once, outside the timing; each
// iteration then puts one frame's keys back in face order and sorts them (the copy is part of
// the time, a few microseconds), the next iteration the next frame. Beside it, render_faces
// alone on the frame in the middle of scene 2 (bench_render times the depth keys with their
// sort on that frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "animation/scene_player.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "assets/textures.h"
#include "bench_scenes.h"
#include "bench_summary.h"
#include "platform/pc.h"
#include "render/depth_sort.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "render/triangle_filler.h"
#include "show/clock.h"
#include "show/timeline.h"

namespace {

// A default scene, set up to be played from its first frame.
bool load_scene_to_play(int number) {
    if (!load_default_scene(number)) return false;
    scene_length_factor = 52.0;
    set_up_scene();
    return true;
}

// The keys of every tenth frame, in face order.
std::vector<std::vector<int32_t>> scene_keys(int number) {
    std::vector<std::vector<int32_t>> frames;
    if (!load_scene_to_play(number)) return frames;
    for (int k = 0; k < 3000; k += 10) {
        view_frame(static_cast<float>(k) / 3000.0f);
        compute_depth_keys();
        std::vector<int32_t> keys(total_faces);
        for (int p = 0; p < total_faces; ++p) keys[draw_order[p]] = depth_key[p];
        frames.push_back(keys);
    }
    return frames;
}

void run_sort(benchmark::State& state, int number) {
    static std::vector<std::vector<int32_t>> frames[2];
    std::vector<std::vector<int32_t>>& keys = frames[number - 1];
    if (keys.empty()) keys = scene_keys(number);
    if (keys.empty()) {
        state.SkipWithError("no default data set");
        return;
    }
    const int32_t n = static_cast<int32_t>(keys[0].size());
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(depth_key, keys[next].data(), sizeof(int32_t) * n);
        for (int32_t p = 0; p < n; ++p) draw_order[p] = p;
        sort_faces(0, n - 1);
        benchmark::ClobberMemory();
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
    state.counters["faces"] = n;
}

void BM_SortScene1Frames(benchmark::State& state) { run_sort(state, 1); }
void BM_SortScene2Frames(benchmark::State& state) { run_sort(state, 2); }

void BM_RenderFacesScene2(benchmark::State& state) {
    if (!load_scene_to_play(2)) {
        state.SkipWithError("no default data set");
        return;
    }
    view_frame(0.5f);
    compute_depth_keys();
    scale_view_depth();
    clear_back_buffer();
    for (auto _ : state) {
        render_faces();
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = total_faces;
}

BENCHMARK(BM_SortScene1Frames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortScene2Frames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderFacesScene2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, [](const MedianReporter& reporter) {
        reporter.print_time("scene 1 sort, frame by frame", "BM_SortScene1Frames", 1e6, "us", "reported");
        reporter.print_time("scene 2 sort, frame by frame", "BM_SortScene2Frames", 1e6, "us", "reported");
        reporter.print_time("scene 2 render_faces", "BM_RenderFacesScene2", 1e6, "us", "reported");
    });
}
