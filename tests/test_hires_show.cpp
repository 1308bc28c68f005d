// lumo --hires N as a user runs it: the screenshots of the 3D scenes are their finer frames, the
// rest of the show is the picture it was, and the run takes the same ticks. (A recording's frame
// at N holds the finer frames whole: test_captures.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/default_data.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

struct Moment {
    const char* at;  // seconds of show time, as --shot-at takes it
    const char* part;
    bool scene;      // a 3D scene: its frame is drawn finer
};
const Moment MOMENTS[] = {
    {"3.50", "title 1, the first card held", false},
    {"35.00", "scene 1", true},
    {"85.00", "scene 1, fading out", true},
    {"95.00", "the logo effect", false},
    {"141.00", "scene 2 with a greetings line", true},
    {"158.00", "the finale with its lens", false},
};

// The run ends in this tick of 1/50 s at every factor (golden_run's RUN_TICKS at 1×): probes
// half a tick before and after the ticks around it show where.
const int RUN_TICKS = 8293;
const int PROBE_SPAN = 2;

std::string probe_time(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", (n + 0.5) / 50);
    return text;
}

struct ShowRun {
    ProgramResult program;
    std::string dir;
    std::vector<RgbImage> shots;  // one per moment (empty where none was taken)
    std::vector<bool> probes;     // taken, for each tick probed
};

// The whole show at hires factor `hires` ("" for none given), with its screenshots.
ShowRun play(const std::string& hires) {
    ShowRun r;
    r.dir = make_temp_dir();
    std::string shots;
    for (const Moment& m : MOMENTS) shots += std::string(m.at) + ",";
    for (int n = RUN_TICKS - PROBE_SPAN; n <= RUN_TICKS + PROBE_SPAN; ++n)
        shots += probe_time(n) + (n < RUN_TICKS + PROBE_SPAN ? "," : "");
    r.program = run_program("lumo --headless --fast --data " + default_data_dir() +
                            (hires.empty() ? "" : " --hires " + hires) + " --shot-at " + shots + " --shot-dir " + r.dir);
    // The screenshots' folder differs from run to run.
    for (size_t at; (at = r.program.err.find(r.dir)) != std::string::npos;) r.program.err.replace(at, r.dir.size(), "DIR");
    for (const Moment& m : MOMENTS) {
        r.shots.emplace_back();
        read_png_rgb(r.dir + "/" + shot_name(m.at), &r.shots.back());
    }
    for (int n = RUN_TICKS - PROBE_SPAN; n <= RUN_TICKS + PROBE_SPAN; ++n)
        r.probes.push_back(file_exists(r.dir + "/" + shot_name(probe_time(n))));
    return r;
}

// The runs at these factors ("" for none given), each played once in this test program, those
// not played yet side by side.
const std::map<std::string, ShowRun>& runs(const std::vector<std::string>& factors) {
    static std::map<std::string, ShowRun> played;
    std::vector<std::string> missing;
    for (const std::string& n : factors)
        if (!played.count(n)) missing.push_back(n);
    std::vector<ShowRun> now(missing.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < missing.size(); ++i) threads.emplace_back([&, i] { now[i] = play(missing[i]); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < missing.size(); ++i) played[missing[i]] = std::move(now[i]);
    return played;
}

using Rgb = uint32_t;
Rgb pixel(const RgbImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
    return p[0] << 16 | p[1] << 8 | p[2];
}

// How the shot at N× compares with the shot at 1×, pixel by pixel of 1×: its colour is nowhere in
// its N×N block nor within one pixel of the finer picture around it (far_off); the block holds more
// than one colour (mixed).
struct Comparison {
    int far_off = 0, mixed = 0;
};
Comparison compare(const RgbImage& one, const RgbImage& finer, int n) {
    Comparison c;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            const Rgb want = pixel(one, x, y);
            std::map<Rgb, int> counts;  // of the block
            bool near = false;
            for (int j = std::max(0, y * n - 1); j <= std::min(finer.height - 1, y * n + n); ++j)
                for (int i = std::max(0, x * n - 1); i <= std::min(finer.width - 1, x * n + n); ++i) {
                    const Rgb p = pixel(finer, i, j);
                    near |= p == want;
                    if (j >= y * n && j < y * n + n && i >= x * n && i < x * n + n) ++counts[p];
                }
            c.far_off += !near;
            c.mixed += counts.size() > 1;
        }
    return c;
}

class HiresShow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_default_data()) GTEST_SKIP() << no_default_data();
    }
};

TEST_F(HiresShow, HiresOneIsTheShowAsItIs) {
    const auto& all = runs({"", "1"});
    const ShowRun &plain = all.at(""), &one = all.at("1");
    ASSERT_EQ(one.program.status, 1) << one.program.err;  // the probes after the end are not taken
    EXPECT_EQ(one.program.out, plain.program.out);
    EXPECT_EQ(one.program.err, plain.program.err);
    for (size_t i = 0; i < std::size(MOMENTS); ++i) {
        const std::string name = shot_name(MOMENTS[i].at);
        EXPECT_GT(slurp(one.dir + "/" + name).size(), 100u) << MOMENTS[i].part;
        EXPECT_EQ(slurp(one.dir + "/" + name), slurp(plain.dir + "/" + name)) << MOMENTS[i].part;
    }
}

// The scenes' screenshots are N×320 by N×200 and, taken down to 320×200, the 1× picture in the
// same palette; the titles, the logo effect and the finale are the very pictures of 1×.
TEST_F(HiresShow, ScreenshotsOfTheScenesAreTheirFinerFramesAndTheRestThePicturesOfOne) {
    const auto& all = runs({"1", "2", "4"});
    const ShowRun& one = all.at("1");
    for (const int n : {2, 4}) {
        const ShowRun& finer = all.at(std::to_string(n));
        for (size_t i = 0; i < std::size(MOMENTS); ++i) {
            const Moment& m = MOMENTS[i];
            const RgbImage &a = one.shots[i], &b = finer.shots[i];
            SCOPED_TRACE(std::string(m.part) + " at " + std::to_string(n) + "x");
            ASSERT_GT(a.width, 0);
            if (!m.scene) {
                EXPECT_EQ(b.width, a.width);
                EXPECT_EQ(b.height, a.height);
                EXPECT_TRUE(b.rgb == a.rgb);
                continue;
            }
            ASSERT_EQ(a.width, 320);
            ASSERT_EQ(b.width, n * 320);
            ASSERT_EQ(b.height, n * 200);
            // The same objects in the same places and colours (a frame of another moment has
            // nearly every pixel far off) ...
            const Comparison c = compare(a, b, n);
            const int pixels = 320 * 200;
            EXPECT_LT(c.far_off, pixels * 15 / 100);
            // ... drawn finer: not the 320×200 frame with its pixels made larger.
            EXPECT_GT(c.mixed, pixels * 40 / 100);
        }
    }
}

// At every factor the show takes the same ticks: it ends in the same tick, with the same output.
TEST_F(HiresShow, TheShowEndsInTheSameTickAtEveryFactor) {
    const auto& all = runs({"1", "2", "4"});
    const ShowRun& one = all.at("1");
    const std::vector<bool> ends = {true, true, false, false, false};  // the probes before RUN_TICKS's end
    EXPECT_EQ(one.probes, ends);
    for (const char* n : {"2", "4"}) {
        const ShowRun& finer = all.at(n);
        SCOPED_TRACE(std::string(n) + "x");
        EXPECT_EQ(finer.program.status, 1);
        EXPECT_EQ(finer.probes, one.probes);
        EXPECT_EQ(finer.program.out, one.program.out);
        EXPECT_EQ(finer.program.err, one.program.err);
    }
}

}  // namespace
