// The golden run: the whole show on the virtual clock, headless, from the default data set.
//
// Frames at chosen moments of every part, the console output and the length of the run are
// checked against the values below, and a second run must give the same. A change that alters a
// frame on purpose updates the table in the same commit and says why in its message; when a
// value differs, the test prints the whole table as it is now, ready to paste.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "support/default_data.h"
#include "support/fingerprint.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

struct Moment {
    const char* at;    // seconds of show time, as --shot-at takes it
    const char* part;  // what the display shows then
    uint64_t hash;     // of the decoded picture: width, height and RGB pixels
};

// clang-format off
const Moment MOMENTS[] = {
    {"1.50",   "title 1, a card fading in",          0xb54ee0782649dd64ull},
    {"3.50",   "title 1, the first card held",       0xe7d1b0d324f16c84ull},
    {"21.00",  "title 2, a card held",               0xa9e654fec36b74caull},
    {"30.00",  "title 2, the last card",             0x61d585b146627581ull},
    {"60.00",  "scene 1",                            0xf29dea45fd6b5ed4ull},
    {"85.00",  "scene 1, fading out",                0x071097a8d66c0562ull},
    {"95.00",  "the logo effect",                    0x97df28230309755full},
    {"105.00", "the logo effect, later",             0xbf994d685b669ef5ull},
    {"128.00", "scene 2, before the greetings",      0x0f0e2ab74320b7a0ull},
    {"141.00", "scene 2 with a greetings line",      0xaca0976afd282e87ull},
    {"150.00", "scene 2, after the greetings",       0xeda3fb5084eb0527ull},
    {"158.00", "the finale with its lens",           0x3475c91fecc9c117ull},
    {"163.70", "the finale, fading out",             0xba102accb5c1f8bcull},
};
// clang-format on

// The run ends in this tick of 1/50 s on the show's clock (the silent device's tick): a screenshot
// half a tick before its end is taken, half a tick after it is not.
const int RUN_TICKS = 8293;
const int TICKS_PER_SECOND = 50;
// Probes every tick this far either side of RUN_TICKS, so that a changed length is reported as a
// number.
const int PROBE_SPAN = 50;

const char* const CONSOLE =
    "\nUsing No Sound\n"
    "silent mixer, using port 0, IRQ 0 and DMA 0\n"
    "Lumo, a real-time show in 320x200 by the Lumo developers, for everyone who keeps old formats alive.\n\n";

uint64_t picture_hash(const RgbImage& image) {
    uint32_t size[2] = {static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height)};
    return fingerprint(image.rgb.data(), image.rgb.size(), fingerprint(size, sizeof size));
}

// The time of the probe after tick n: n + 1/2 ticks, as a --shot-at value and its file name.
std::string probe_time(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", (n + 0.5) / TICKS_PER_SECOND);
    return text;
}

// The number of lines of `err`, each of them the report of a screenshot that was not taken
// because the show had ended (-1 if any line says something else).
int untaken_reports(const std::string& err) {
    int n = 0;
    size_t begin = 0;
    for (size_t end; (end = err.find('\n', begin)) != std::string::npos; begin = end + 1, ++n) {
        std::string line = err.substr(begin, end - begin);
        if (line.rfind("lumo: screenshot ", 0) != 0 || line.find(" not taken: the show ended at ") == std::string::npos)
            return -1;
    }
    return begin == err.size() ? n : -1;
}

struct RunResult {
    ProgramResult program;
    std::vector<uint64_t> hashes;  // one per moment; 0 where there was no picture
    int ticks = -1;                // -1: the run did not end within the probed ticks
};

// `keys`: --keys of the run, or "".
RunResult play_the_show(const std::string& keys = "") {
    std::string dir = make_temp_dir();
    std::string shots;
    for (const Moment& m : MOMENTS) {
        shots += m.at;
        shots += ',';
    }
    for (int n = RUN_TICKS - PROBE_SPAN; n <= RUN_TICKS + PROBE_SPAN; ++n) {
        shots += probe_time(n);
        if (n < RUN_TICKS + PROBE_SPAN) shots += ',';
    }
    RunResult r;
    r.program = run_program("lumo --headless --fast --data " + default_data_dir() + " --shot-at " + shots +
                            " --shot-dir " + dir + (keys.empty() ? "" : " --keys " + keys));
    for (const Moment& m : MOMENTS) {
        RgbImage image;
        r.hashes.push_back(read_png_rgb(dir + "/" + shot_name(m.at), &image) ? picture_hash(image) : 0);
    }
    // Ticks end at (n + 1/2) / 50 s for every n the run lived through: the run's length is one
    // more than the last of them.
    int last = -1;
    for (int n = RUN_TICKS - PROBE_SPAN; n <= RUN_TICKS + PROBE_SPAN; ++n)
        if (file_exists(dir + "/" + shot_name(probe_time(n)))) last = n;
    if (last >= 0 && last < RUN_TICKS + PROBE_SPAN) r.ticks = last + 1;
    std::string cleanup = "rm -rf " + dir;
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    return r;
}

std::string table_now(const RunResult& r) {
    std::string text = "the table as it is now:\n";
    char line[160];
    for (size_t i = 0; i < std::size(MOMENTS); ++i) {
        std::snprintf(line, sizeof line, "    {\"%s\", \"%s\", 0x%016" PRIx64 "ull},\n", MOMENTS[i].at,
                      MOMENTS[i].part, r.hashes[i]);
        text += line;
    }
    std::snprintf(line, sizeof line, "RUN_TICKS = %d\n", r.ticks);
    return text + line;
}

TEST(GoldenRun, TheWholeShowGivesTheKnownFramesOutputAndLengthTwice) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    RunResult first = play_the_show();
    // The probes after the end are screenshots that never fell due: each is reported, status 1.
    ASSERT_EQ(first.program.status, 1) << first.program.err;
    EXPECT_EQ(first.program.out, CONSOLE);
    EXPECT_EQ(untaken_reports(first.program.err), RUN_TICKS + PROBE_SPAN - (first.ticks - 1)) << first.program.err;
    bool same = first.ticks == RUN_TICKS;
    EXPECT_EQ(first.ticks, RUN_TICKS) << "ticks of 1/50 s (-1: not within " << PROBE_SPAN << " of it)";
    for (size_t i = 0; i < std::size(MOMENTS); ++i) {
        EXPECT_NE(first.hashes[i], 0u) << "no picture at " << MOMENTS[i].at;
        EXPECT_EQ(first.hashes[i], MOMENTS[i].hash) << MOMENTS[i].part << " at " << MOMENTS[i].at << " s";
        same = same && first.hashes[i] == MOMENTS[i].hash;
    }
    if (!same) ADD_FAILURE() << table_now(first);

    RunResult second = play_the_show();
    EXPECT_EQ(second.program.status, 1);
    EXPECT_EQ(second.program.out, first.program.out);
    EXPECT_EQ(second.ticks, first.ticks);
    EXPECT_EQ(second.hashes, first.hashes);
}

// The show twice in one process: near its end the viewer goes back to its start (Home), and the
// machine and the show run it again from their fresh state, unseen up to the moment (here none).
// Every frame of the second run is the known one, and so is its length; what the show printed is
// printed once. A table or setting that its reset forgot would show in a frame.
TEST(GoldenRun, TheWholeShowTwiceInOneProcessGivesTheKnownFrames) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    RunResult twice = play_the_show("164.5:home");
    EXPECT_EQ(twice.program.status, 1) << twice.program.err;
    EXPECT_EQ(twice.program.out, CONSOLE);
    EXPECT_EQ(twice.ticks, RUN_TICKS);
    for (size_t i = 0; i < std::size(MOMENTS); ++i)
        EXPECT_EQ(twice.hashes[i], MOMENTS[i].hash) << MOMENTS[i].part << " at " << MOMENTS[i].at << " s";
}

}  // namespace
