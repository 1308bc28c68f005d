// The processor's scaling of one picture to the window (scale_picture), in each mode, for the
// pictures the show hands the display (320×200, the finale's 640×480, the finer scenes' 1280×800
// of --hires 4), from RGB and from the palette's indices, into a 960×720 window and a 1920×1080
// screen, beside a plain copy of the window's pixels (the floor of any drawing into it) in the
// same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/viewer/picture_scale.h"

namespace {

std::vector<uint8_t> picture(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint32_t seed = 12345;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        seed = seed * 1664525u + 1013904223u;
        // Runs of a colour, as a frame of the show has: a new one every few pixels.
        if ((seed >> 28) < 4 || i == 0) {
            rgb[i] = static_cast<uint8_t>(seed >> 8);
            rgb[i + 1] = static_cast<uint8_t>(seed >> 16);
            rgb[i + 2] = static_cast<uint8_t>(seed >> 24);
        } else {
            std::memcpy(&rgb[i], &rgb[i - 3], 3);
        }
    }
    return rgb;
}

// Arguments: the mode, the picture's size, the area's size, and whether the picture is handed as
// RGB (0) or as the palette's indices and 256 colours (1), as the window is handed its pictures.
void BM_ScalePicture(benchmark::State& state) {
    const PictureScale mode = static_cast<PictureScale>(state.range(0));
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    const int area_w = static_cast<int>(state.range(3)), area_h = static_cast<int>(state.range(4));
    const bool indexed = state.range(5) != 0;
    const std::vector<uint8_t> rgb = picture(w, h);
    std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = rgb[i * 3];
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i * 0x010307u;
    std::vector<uint32_t> out(static_cast<size_t>(area_w) * area_h);
    const PictureFit fit = picture_fit(mode, w, h, area_w, area_h);
    uint32_t* at = out.data() + static_cast<size_t>(fit.y) * area_w + fit.x;
    PictureScaler scaler;
    for (auto _ : state) {
        if (indexed)
            scale_indexed_picture(&scaler, fit, indices.data(), w, colours, w, h, at, area_w);
        else
            scale_picture(&scaler, fit, rgb.data(), w, h, at, area_w);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(picture_scale_name(mode)) + " " + std::to_string(w) + "x" + std::to_string(h) + " to " +
                   std::to_string(fit.width) + "x" + std::to_string(fit.height) + (indexed ? ", indexed" : ", RGB"));
}

void BM_CopyWindow(benchmark::State& state) {
    const int area_w = static_cast<int>(state.range(0)), area_h = static_cast<int>(state.range(1));
    std::vector<uint32_t> in(static_cast<size_t>(area_w) * area_h, 0xFF102030u), out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int mode = 0; mode < 3; ++mode)
        for (const auto& p : {std::pair{320, 200}, std::pair{640, 480}, std::pair{1280, 800}})
            for (const auto& a : {std::pair{960, 720}, std::pair{1920, 1080}})
                for (int indexed = 0; indexed < 2; ++indexed) b->Args({mode, p.first, p.second, a.first, a.second, indexed});
}

BENCHMARK(BM_ScalePicture)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyWindow)->Args({960, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
