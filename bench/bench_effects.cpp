// One frame of the logo effect (the warp of 64000 pixels and the lit spot) and one draw of the
// 256x256 lens window, each beside a plain block copy of the same number of bytes in the same
// run, and beside the same frame or window with the plain procedure (tests/support/plain_effects.h,
// shade_light_spot_plain) in place of each fast path that it keeps. After the table: their times,
// their cost as a multiple of that copy, and what each fast path saves as the ratio of the plain
// frame to the fast one (a fast path stays only at 1.5 or more), from the medians of the
// repetitions. Every benchmark sets up what it reads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "animation/logo_effect.h"
#include "assets/textures.h"
#include "render/frame_buffers.h"
#include "render/lens.h"
#include "show/music.h"
#include "show/palette.h"
#include "show/timeline.h"
#include "bench_summary.h"
#include "support/plain_effects.h"

namespace {

void prepare_logo() {
    for (int i = 0; i < 256; ++i) {
        display_palette[i * 3 + 0] = static_cast<uint8_t>(i % 64);
        // Modulo 64 keeps each component in the DAC's 0..63 range; entry 200 becomes 8, 50, 55.
        display_palette[i * 3 + 1] = static_cast<uint8_t>((i / 4) % 64);
        display_palette[i * 3 + 2] = static_cast<uint8_t>((255 - i) % 64);
    }
    for (int p = 0; p < 64000; ++p) {
        const int x = p % 320, y = p / 320;
        // Blocks of 20x20 pixels with a diagonal ramp on top, so neighbouring areas differ. Sums
        // above 255 wrap in the cast. Pixel 6500 is x 100, y 20: (5 ^ 1) * 37 + 120 / 8 = 163.
        aux_buffer[p] = static_cast<uint8_t>(((x / 20) ^ (y / 20)) * 37 + (x + y) / 8);
    }
    // Colour plus light level, wrapping at 256: the last entry is 255 + 63, stored as 62.
    for (int i = 0; i < 16384; ++i) shade_table[i] = static_cast<uint8_t>(i / 64 + i % 64);
    prepare_logo_effect();
}

// Has static storage because frame_buffer still points here after prepare_lens returns.
uint8_t lens_screen[640 * 480];

void prepare_lens() {
    for (int p = 0; p < 640 * 480; ++p) final_picture[p] = static_cast<uint8_t>((p % 640) * 3 + (p / 640) * 5);
    std::memcpy(lens_screen, final_picture, sizeof lens_screen);
    frame_buffer = lens_screen;
    build_lens_tables();
}

uint8_t copy_source[64000], copy_target[64000];

// light_logo with another drawing of the spot.
void light_logo_with(void (*spot)()) {
    light_phase = light_phase + 2.0f;
    light_x = static_cast<int32_t>(std::cos(light_phase / 13.0) * 66.0 + 160.0);
    light_y = static_cast<int32_t>(std::sin(light_phase / 23.0) * 66.0 + 100.0);
    std::memset(effect_buffer, 0, sizeof effect_buffer);
    spot();
}

void light_logo_plain() { light_logo_with(shade_light_spot_plain); }

// Logo effect frames as the show draws them: the swing of the music's row, the warp and the spot.
void run_logo_frames(benchmark::State& state, void (*warp)(), void (*light)()) {
    prepare_logo();
    light_phase = 0.0f;
    int32_t row = 0;
    for (auto _ : state) {
        song_row = row;
        row = (row + 1) & 63;
        music_swing();
        ripple_phase = (ripple_phase + 255) & 255;
        warp();
        light();
        benchmark::DoNotOptimize(effect_buffer);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(64000.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LogoFrame(benchmark::State& state) { run_logo_frames(state, warp_logo, light_logo); }
void BM_LogoFramePlainWarp(benchmark::State& state) { run_logo_frames(state, plain::warp_logo, light_logo); }
void BM_LogoFramePlainSpot(benchmark::State& state) { run_logo_frames(state, warp_logo, light_logo_plain); }

void run_warp(benchmark::State& state, void (*warp)()) {
    prepare_logo();
    for (auto _ : state) {
        ripple_phase = (ripple_phase + 255) & 255;
        warp();
        benchmark::ClobberMemory();
    }
}

void BM_WarpLogo(benchmark::State& state) { run_warp(state, warp_logo); }
void BM_WarpLogoPlain(benchmark::State& state) { run_warp(state, plain::warp_logo); }

void run_light(benchmark::State& state, void (*light)()) {
    prepare_logo();
    warp_logo();
    light_phase = 0.0f;
    for (auto _ : state) {
        light();
        benchmark::ClobberMemory();
    }
}

void BM_LightLogo(benchmark::State& state) { run_light(state, light_logo); }
void BM_LightLogoPlain(benchmark::State& state) { run_light(state, light_logo_plain); }

void BM_FrameCopy(benchmark::State& state) {
    for (auto _ : state) {
        // Passing both pointers through DoNotOptimize hides which arrays they refer to. Otherwise
        // the compiler could see that copy_source is never written and replace the copy with a
        // cheaper fill of zeros.
        uint8_t* target = copy_target;
        const uint8_t* source = copy_source;
        benchmark::DoNotOptimize(target);
        benchmark::DoNotOptimize(source);
        std::memcpy(target, source, sizeof copy_target);
        benchmark::ClobberMemory();
    }
}

// Windows along the show's path.
void run_lens(benchmark::State& state, void (*draw)()) {
    prepare_lens();
    int32_t angle = 0;
    for (auto _ : state) {
        angle = (angle + 8) % 360;
        lens_x = 42 + angle * 300 / 360;
        lens_y = 12 + (angle * 7) % 200;
        draw();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(65536.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LensWindow(benchmark::State& state) { run_lens(state, draw_lens_window); }
void BM_LensWindowPlain(benchmark::State& state) { run_lens(state, plain::draw_lens_window); }

void BM_WindowCopy(benchmark::State& state) {
    prepare_lens();
    for (auto _ : state) {
        // Copies row by row because the window's rows lie 640 bytes apart in both pictures. It
        // covers columns 200..455 of rows 100..355, well inside 640x480.
        for (int j = 0; j < 256; ++j)
            std::memcpy(lens_screen + (100 + j) * 640 + 200, final_picture + (100 + j) * 640 + 200, 256);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_LogoFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogoFramePlainWarp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogoFramePlainSpot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarpLogo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarpLogoPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightLogo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightLogoPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LensWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LensWindowPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, [](const MedianReporter& reporter) {
        reporter.print_time("logo effect frame", "BM_LogoFrame", 1e6, "us", "reported");
        reporter.print_ratio("logo effect frame / frame copy", "BM_LogoFrame", "BM_FrameCopy", "reported");
        reporter.print_ratio("logo effect frame with the plain warp / with the fast warp", "BM_LogoFramePlainWarp",
                             "BM_LogoFrame", "the fast path stays at >= 1.5");
        reporter.print_ratio("logo effect frame with the plain spot / with the fast spot", "BM_LogoFramePlainSpot",
                             "BM_LogoFrame", "the fast path stays at >= 1.5");
        reporter.print_time("lens window", "BM_LensWindow", 1e6, "us", "reported");
        reporter.print_ratio("lens window / window copy", "BM_LensWindow", "BM_WindowCopy", "reported");
        reporter.print_ratio("plain lens window / fast lens window", "BM_LensWindowPlain", "BM_LensWindow",
                             "the fast path stays at >= 1.5");
    });
}
