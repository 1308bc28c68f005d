// load_gif against giflib on the same 320×200 and 640×480 pictures, in the same run.
// Prints, after the table, the ratio of load_gif's time to giflib's for each size, from the
// medians of the repetitions (target ≤ 1.0).
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/gif.h"
#include "bench_summary.h"

namespace {

// A picture with smooth areas, edges and noise, like a rendered title picture.
std::string make_picture(int width, int height) {
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array. The directory
    // is static: it is made on the first call and later sizes put their files beside the first
    // one, or straight into /tmp if it could not be made.
    char dir_pattern[] = "/tmp/lumo-bench-XXXXXX";
    static std::string dir = ::mkdtemp(dir_pattern) ? dir_pattern : "/tmp";
    std::string path = dir + "/picture_" + std::to_string(width) + "x" + std::to_string(height) + ".gif";
    // A fixed seed gives the same noise, and so the same file, on each run, which keeps times
    // comparable between runs.
    std::mt19937 rng(42);
    std::vector<GifPixelType> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The waves stay within 96 ± 90, that is 6 to 186, and the noise adds at most 4, so
            // the value fits a byte without wrapping. Blocks of 40 pixels whose column and row
            // numbers add up to a multiple of 5 get stripes instead: at x = 200, y = 0 the sum is
            // 5 and v is 20 + 200 % 7 = 24.
            double v = 96 + 60 * std::sin(x * 0.031) * std::cos(y * 0.047) + 30 * std::sin((x + y) * 0.011);
            if (((x / 40) + (y / 40)) % 5 == 0) v = 20 + (x % 7);
            v += static_cast<int>(rng() % 5);
            pixels[static_cast<size_t>(y) * width + x] = static_cast<GifPixelType>(static_cast<int>(v) & 255);
        }
    // The third component wraps at 256: entry 100 gets 300 - 256 = 44.
    std::vector<GifColorType> colors(256);
    for (int k = 0; k < 256; ++k)
        colors[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 3)};
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) std::abort();
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    // With no map of its own, the image uses the screen's colours.
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y) EGifPutLine(gif, pixels.data() + static_cast<size_t>(y) * width, width);
    // The path may be handed out only after this, as closing writes the end of the file.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return path;
}

// Makes each size once and remembers its path by width. References into a std::map survive later
// insertions, so a caller may keep the result.
const std::string& picture(int width) {
    static std::map<int, std::string> paths;
    auto it = paths.find(width);
    if (it == paths.end()) it = paths.emplace(width, make_picture(width, width == 320 ? 200 : 480)).first;
    return it->second;
}

void BM_load_gif(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 320 ? 200 : 480;
    // Fetched before the loop, so that making the picture is not timed.
    const std::string& path = picture(width);
    std::vector<uint8_t> dest(static_cast<size_t>(width) * height);
    for (auto _ : state) {
        if (!load_gif(path.c_str(), dest.data(), dest.size(), 0)) state.SkipWithError("load_gif refused");
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_giflib(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 320 ? 200 : 480;
    const std::string& path = picture(width);
    std::vector<uint8_t> dest(static_cast<size_t>(width) * height);
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        // A failed open stops here before DGifSlurp could see the null pointer.
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib refused");
            break;
        }
        // The same work as load_gif: palette and pixels end up in the caller's buffers.
        std::copy(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + dest.size(), dest.begin());
        benchmark::DoNotOptimize(dest.data());
        // Closing frees SavedImages, so the copy has to come first. Opening and closing are both
        // part of the measured time, as each pass starts from the path.
        DGifCloseFile(gif, &error);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

// The argument becomes part of the name, as in BM_load_gif/320, and main looks the medians up by
// exactly these names.
BENCHMARK(BM_load_gif)->Arg(320)->Arg(640);
BENCHMARK(BM_giflib)->Arg(320)->Arg(640);

}  // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, [](const MedianReporter& reporter) {
        for (const char* size : {"320", "640"}) {
            reporter.print_time((std::string("load_gif at ") + size + " wide").c_str(),
                                std::string("BM_load_gif/") + size, 1e6, "us", "a picture");
            reporter.print_time((std::string("giflib at ") + size + " wide").c_str(),
                                std::string("BM_giflib/") + size, 1e6, "us", "a picture");
            reporter.print_ratio((std::string("load_gif / giflib at ") + size + " wide").c_str(),
                                 std::string("BM_load_gif/") + size, std::string("BM_giflib/") + size, "target <= 1.0");
        }
    });
}
