// One frame of the logo effect (the warp of 64000 pixels and the lit spot) and one draw of the
// 256x256 lens window, each beside a plain block copy of the same number of bytes in the same
// run. After the table: their times and their cost as a multiple of that copy, from the medians
// of the repetitions. Every benchmark sets up what it reads.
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

void BM_LogoFrame(benchmark::State& state) {
    prepare_logo();
    int32_t row = 0;
    for (auto _ : state) {
        song_row = row;
        // Rows run from 0 to 63 and start again.
        row = (row + 1) & 63;
        music_swing();
        // Adding 255 under the mask steps the phase back by one, and 0 goes to 255 without turning
        // negative.
        ripple_phase = (ripple_phase + 255) & 255;
        warp_logo();
        light_logo();
        benchmark::DoNotOptimize(effect_buffer);
        benchmark::ClobberMemory();
    }
    // The inverted rate is seconds per pixel: a frame of 64 us gives 1e-9, that is 1 ns.
    state.counters["ns_per_pixel"] =
        benchmark::Counter(64000.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WarpLogo(benchmark::State& state) {
    prepare_logo();
    for (auto _ : state) {
        ripple_phase = (ripple_phase + 255) & 255;
        warp_logo();
        benchmark::ClobberMemory();
    }
}

void BM_LightLogo(benchmark::State& state) {
    prepare_logo();
    // Warped once outside the loop, so that only the light pass is timed.
    warp_logo();
    for (auto _ : state) {
        light_logo();
        benchmark::ClobberMemory();
    }
}

// The spot of BM_LightLogo's first frames drawn a pixel at a time, as a build without SSE2 draws it.
void BM_LightSpotPlain(benchmark::State& state) {
    prepare_logo();
    warp_logo();
    int32_t frame = 0;
    for (auto _ : state) {
        // The phase runs over the even numbers 2 to 128. For frame 0 it is 2, which puts the light
        // at x 225, y 105 after truncation.
        const float phase = static_cast<float>(2 * (1 + frame));
        frame = (frame + 1) % 64;
        light_x = static_cast<int32_t>(std::cos(phase / 13.0) * 66.0 + 160.0);
        light_y = static_cast<int32_t>(std::sin(phase / 23.0) * 66.0 + 100.0);
        // This clear is inside the loop, so its cost counts in the measured time.
        std::memset(effect_buffer, 0, sizeof effect_buffer);
        shade_light_spot_plain();
        benchmark::ClobberMemory();
    }
}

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

void BM_LensWindow(benchmark::State& state) {
    prepare_lens();
    int32_t angle = 0;
    for (auto _ : state) {
        angle = (angle + 8) % 360;
        // Multiplies before dividing, since angle / 360 alone would be 0 in integers. The loop
        // visits 45 positions; angle 8 gives x 48, y 68, and x stays within 42..335.
        lens_x = 42 + angle * 300 / 360;
        lens_y = 12 + (angle * 7) % 200;
        draw_lens_window();
        benchmark::ClobberMemory();
    }
    // 65536 is the 256x256 window, counted in full for each draw.
    state.counters["ns_per_pixel"] =
        benchmark::Counter(65536.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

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

// The names registered here are the strings main looks results up by, so a renamed benchmark has
// to be renamed there too.
BENCHMARK(BM_LogoFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarpLogo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightLogo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightSpotPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LensWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, [](const MedianReporter& reporter) {
        reporter.print_time("logo effect frame", "BM_LogoFrame", 1e6, "us", "reported");
        // Both sides of a ratio must handle the same number of bytes: 64000 here, 65536 for the
        // lens pair.
        reporter.print_ratio("logo effect frame / frame copy", "BM_LogoFrame", "BM_FrameCopy", "reported");
        reporter.print_time("lens window", "BM_LensWindow", 1e6, "us", "reported");
        reporter.print_ratio("lens window / window copy", "BM_LensWindow", "BM_WindowCopy", "reported");
    });
}
