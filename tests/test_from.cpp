// --from: the show from a later moment. Its frames from that moment on are the frames of a run
// from the start, whatever part the moment falls in, with or without keys that change the show.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/default_data.h"
#include "support/ffprobe.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

std::string join(const std::vector<double>& times) {
    std::string text;
    char one[32];
    for (double t : times) {
        std::snprintf(one, sizeof one, "%s%.3f", text.empty() ? "" : ",", t);
        text += one;
    }
    return text;
}

const std::string SHOW = "lumo --headless --fast --data " + default_data_dir();

struct From {
    const char* from;
    double first_shot;  // the screenshots at and after this time are compared
};

// Runs the show from the start and then from each moment with the same keys, with screenshots at
// `shots`, and compares the screenshots of the 20 seconds from each moment on byte for byte (the
// run from the moment ends with Esc after its last one).
void expect_the_same_frames(const std::string& keys, const std::vector<double>& shots, const std::vector<From>& froms) {
    const std::string key_option = keys.empty() ? "" : " --keys " + keys;
    const std::string whole = make_temp_dir();
    ProgramResult r = run_program(std::string(SHOW) + key_option + " --shot-at " + join(shots) + " --shot-dir " + whole);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const From& f : froms) {
        SCOPED_TRACE(std::string("--from ") + f.from + key_option);
        std::vector<double> later;
        for (double t : shots)
            if (t >= f.first_shot && t < f.first_shot + 20) later.push_back(t);
        ASSERT_FALSE(later.empty());
        char esc[32];
        std::snprintf(esc, sizeof esc, "%s%.3f:esc", keys.empty() ? " --keys " : ",", later.back() + 0.05);
        const std::string dir = make_temp_dir();
        ProgramResult from = run_program(std::string(SHOW) + key_option + esc + " --from " + f.from + " --shot-at " +
                                         join(later) + " --shot-dir " + dir);
        ASSERT_EQ(from.status, 0) << from.err;
        EXPECT_EQ(from.out, r.out) << "the same console output";
        for (double t : later) {
            const std::string expected = slurp(whole + "/" + shot_name(t));
            ASSERT_GT(expected.size(), 100u) << "no screenshot at " << t << " in the run from the start";
            EXPECT_TRUE(slurp(dir + "/" + shot_name(t)) == expected) << "the frame at " << t << " s";
        }
    }
}

// Moments in every part, on a part's first refreshes and its last, and the parts by name (the
// show's parts begin at about 32.8, 85.4, 106.8 and 152.8 s).
TEST(From, FramesFromTheMomentOnAreThoseOfARunFromTheStart) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::vector<double> shots = {12.0,  33.5,  40.0,  40.01, 60.0,  84.9, 86.0, 95.0,  105.0,
                                       107.5, 128.0, 141.0, 150.0, 152.7, 153.5, 158.0, 163.7};
    expect_the_same_frames("", shots,
                           {{"titles", 12.0},
                            {"10", 12.0},
                            {"40", 40.0},
                            {"40.01", 40.01},
                            {"scene1", 33.5},
                            {"84.9", 84.9},
                            {"logo", 86.0},
                            {"100", 105.0},
                            {"scene2", 107.5},
                            {"141", 141.0},
                            {"152.7", 152.7},
                            {"finale", 153.5},
                            {"160", 163.7}});
}

// Keys before the moment change the show (a skipped scene, the first scene's pause, the song
// position): the moment is where they made it.
TEST(From, KeysBeforeTheMomentActAsInARunFromTheStart) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    // Scene 1 paused from 36 to 40 s and skipped at 50 s; the logo then runs to about 71.4 s,
    // scene 2 to about 117.4 s.
    const std::string keys = "36:p,40:p,42:right,45:o,46:kp_plus,50:space";
    const std::vector<double> shots = {38.0, 48.0, 55.0, 70.0, 80.0, 100.0, 112.0, 120.0, 125.0};
    expect_the_same_frames(keys, shots,
                           {{"37", 38.0}, {"logo", 55.0}, {"scene2", 80.0}, {"75", 80.0}, {"finale", 120.0}});
}

TEST(From, AMomentAfterTheShowsEndIsAnError) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    ProgramResult r = run_program(std::string(SHOW) + " --from 170");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--from 170 is beyond the show's end"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Lumo, a real-time show"), std::string::npos) << "no credit line: " << r.out;
    // A key that ends the show before the moment.
    r = run_program(std::string(SHOW) + " --keys 20:esc --from scene1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("beyond the show's end"), std::string::npos) << r.err;
    // The last moment of the show is still in it.
    r = run_program(std::string(SHOW) + " --from 165.8");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Lumo, a real-time show"), std::string::npos) << r.out;
}

// A run in real time that presents frames as they come still seeks on a paced virtual clock,
// then goes on unpaced from the moment.
TEST(From, AnUnpacedRunGetsThereToo) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    ProgramResult r = run_shell("timeout 60 " LUMO_BIN_DIR "/lumo --headless --unpaced --data " + default_data_dir() +
                                " --from 60 --keys 60.3:esc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Lumo, a real-time show"), std::string::npos) << r.out;
}

TEST(From, OptionsAreCheckedBeforeAnythingStarts) {
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--from soon", "--from takes seconds of show time or a part (titles, scene1, logo, scene2, finale)"},
        {"--from -3", "not '-3'"},
        {"--from", "needs a value"},
        {"--shot-at 5,20 --from 10", "--shot-at 5 comes before --from 10"},
    };
    for (const Case& c : cases) expect_usage_error(std::string("lumo --headless --fast ") + c.args, c.message);
    // A screenshot before the start of a part asked for by name.
    if (!have_default_data()) return;
    ProgramResult r = run_program(std::string(SHOW) + " --from logo --shot-at 50");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--shot-at 50.00 comes before the --from moment (85."), std::string::npos) << r.err;
}

// The video begins at the moment: its first frame is the screenshot of that moment, and so is a
// frame a second later.
TEST(From, ARecordingBeginsAtTheMoment) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string dir = make_temp_dir();
    ProgramResult shots = run_program(std::string(SHOW) + " --shot-at 95,96 --shot-dir " + dir + " --keys 97:esc");
    ASSERT_EQ(shots.status, 0) << shots.err;
    const std::string video = dir + "/from.mkv";
    ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " --from 95 --record " + video +
                                  " --keys 97:esc");
    ASSERT_EQ(r.status, 0) << r.err;
    for (int frame : {0, 70}) {
        SCOPED_TRACE(frame);
        const std::string png = dir + "/frame.png";
        std::string cmd = "ffmpeg -v error -y -i " + video + " -vf 'select=eq(n\\," + std::to_string(frame) +
                          ")' -frames:v 1 -pix_fmt rgb24 " + png;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        RgbImage picture, shot;
        ASSERT_TRUE(read_png_rgb(png, &picture));
        ASSERT_TRUE(read_png_rgb(dir + "/" + shot_name(frame == 0 ? 95.0 : 96.0), &shot));
        // A lossless recording holds the picture whole.
        std::string why;
        EXPECT_TRUE(frame_holds_picture(picture, shot, &why)) << why;
    }
}

// Each part's name lands where that part begins: after the two title sequences (17 s and
// 15.8 s), then after each part's own length (52.6 s, 21.4 s, 46 s). The run says where it
// landed when a screenshot asked for comes before it.
TEST(From, EachPartsNameLandsWhereThatPartBegins) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    struct Part {
        const char* name;
        double begins;
    } parts[] = {{"scene1", 32.8}, {"logo", 85.4}, {"scene2", 106.8}, {"finale", 152.8}};
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        ProgramResult r = run_program(std::string(SHOW) + " --from " + p.name + " --shot-at 1");
        EXPECT_EQ(r.status, 2);
        const std::string said = "comes before the --from moment (";
        const size_t at = r.err.find(said);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_NEAR(std::atof(r.err.c_str() + at + said.size()), p.begins, 0.1) << r.err;
    }
}

// What lumo --help lists, the README's tables list too: every option, and the viewer's keys.
TEST(From, TheHelpAndTheReadmeNameEveryOptionAndTheViewersKeys) {
    ProgramResult help = run_program("lumo --help");
    ASSERT_EQ(help.status, 0);
    const std::string readme = slurp(LUMO_SOURCE_DIR "/README.md");
    const size_t table = readme.find("| option | meaning |");
    ASSERT_NE(table, std::string::npos);
    const std::string options = readme.substr(table, readme.find("\n\n", table) - table);
    const std::regex option(R"(\n  (--[a-z-]+))");
    int count = 0;
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it, ++count) {
        const std::string name = (*it)[1];
        if (name == "--help" || name == "--version") continue;
        EXPECT_NE(options.find(name), std::string::npos) << name << " is not in the README's table of options";
    }
    EXPECT_GT(count, 10);
    const size_t keys_table = readme.find("| key | in the window |");
    ASSERT_NE(keys_table, std::string::npos);
    const std::string keys = readme.substr(keys_table, readme.find("\n\n", keys_table) - keys_table);
    for (const char* key : {"Pause", "F9", "F12", "`.`", "`,`", "`[`", "`]`", "Page Up", "Page Down", "Home", "`9`", "`0`",
                            "`m`", "Tab", "F1", "F11", "paused", "lumo-YYYYMMDD-HHMMSS-mmm.png"})
        EXPECT_NE(keys.find(key), std::string::npos) << key << " is not in the README's table of keys";
    for (const char* key : {"Pause", "F9", "F12", ". (full stop)", ", (comma)", "[ and ]", "{ and }", "Page Up", "Home",
                            "9 and 0", "m mutes", "Tab", "F1", "F11", "lumo-YYYYMMDD-HHMMSS-mmm.png", "--from T"})
        EXPECT_NE(help.out.find(key), std::string::npos) << key << " is not in --help";
}

}  // namespace
