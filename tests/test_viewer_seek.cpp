// The viewer's seeks, scripted by --keys on the virtual clock: on, back (the show run again from
// its start, unseen), to a part, to the start, one refresh back while paused. The frames after
// each are those of a run from the start with the same keys of the show's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/default_data.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

const std::string SHOW = "lumo --headless --fast --data " + default_data_dir();

std::string join(const std::vector<double>& times) {
    std::string text;
    char one[32];
    for (double t : times) {
        std::snprintf(one, sizeof one, "%s%.2f", text.empty() ? "" : ",", t);
        text += one;
    }
    return text;
}

struct Seek {
    const char* commands;     // the viewer's, in --keys
    std::vector<double> shots;  // after the seeks (and some before a seek back, taken twice)
};

// The run from the start with the show's keys `keys`, then each run with the viewer's commands
// added: every screenshot equal, byte for byte, and the same console output (a run again from
// the start prints nothing again).
void expect_frames_of_a_run_from_the_start(const std::string& keys, const std::vector<Seek>& seeks) {
    std::vector<double> all;
    for (const Seek& s : seeks) all.insert(all.end(), s.shots.begin(), s.shots.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    const std::string whole = make_temp_dir();
    const std::string key_option = keys.empty() ? "" : " --keys " + keys;
    const ProgramResult r =
        run_program(SHOW + key_option + " --shot-at " + join(all) + " --shot-dir " + whole);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Seek& s : seeks) {
        SCOPED_TRACE(std::string("--keys ") + (keys.empty() ? "" : keys + ",") + s.commands);
        const std::string dir = make_temp_dir();
        const ProgramResult seek = run_program(SHOW + " --keys " + (keys.empty() ? "" : keys + ",") + s.commands +
                                               " --shot-at " + join(s.shots) + " --shot-dir " + dir);
        ASSERT_EQ(seek.status, 0) << seek.err;
        EXPECT_EQ(seek.out, r.out);
        EXPECT_EQ(seek.err, "");
        for (double t : s.shots) {
            const std::string expected = slurp(whole + "/" + shot_name(t));
            ASSERT_GT(expected.size(), 100u) << "no screenshot at " << t << " in the run from the start";
            EXPECT_TRUE(slurp(dir + "/" + shot_name(t)) == expected) << "the frame at " << t << " s";
        }
    }
}

// The parts begin at about 32.8 (scene 1), 85.4 (the logo), 106.8 (scene 2) and 152.8 s (the
// finale).
TEST(ViewerSeek, FramesAfterEachKindOfSeekAreThoseOfARunFromTheStart) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    expect_frames_of_a_run_from_the_start(
        "", {
                {"40:seek+5", {45.01, 50.0}},
                {"20:seek+30", {50.01, 60.0}},           // on into the next part
                {"50:seek-20", {30.01, 35.0, 52.0}},     // back: 35 s is taken in both runs
                // The command of 14 s comes at once at 15 s; 12.01 s, passed on, comes again.
                {"10:seek+5,14:seek+1,16:seek+5,22:seek-10", {12.01, 21.0, 25.0}},
                {"100:pgup", {86.0, 90.0}},               // this part's start
                {"86:pgup", {33.5, 40.0}},                // within 2 s of it: the part before
                {"50:pgdn", {86.0, 95.0}},
                {"50:pgdn,60:pgdn", {107.5, 128.0}},      // (the logo's 60 s never comes)
                {"70:home", {12.0, 60.0, 75.0}},
                {"50:pause,50:step_back,50:step_back,50:pause", {50.0, 55.0}},
                {"50:pause,50:seek+10,50:pause", {60.01, 62.0}},  // a seek while paused
                {"50:pause,50:seek-10,50:pause", {40.01, 45.0}},
                {"40:seek+0.001,40.5:volume_down,41:mute,42:osd,43:help", {45.0}},  // nothing of the show
            });
}

// Keys of the show before a seek back come again at their times; those after the moment are the
// ones --keys gives anyway. The light size (O, I), the song position (the arrows) and the volume
// (keypad) are back to a fresh process's before the show runs again: the frames before the keys
// come as they first did.
TEST(ViewerSeek, KeysThatChangeTheShowComeAgainAfterASeekBack) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    expect_frames_of_a_run_from_the_start("45:o,45.3:o,45.6:o,46:i,47:right,48:kp_plus",
                                          {
                                              {"55:home", {40.0, 46.5, 50.0, 60.0}},
                                              {"55:seek-10", {45.5, 50.0, 60.0}},
                                              {"55:seek-30", {30.0, 40.0, 46.5, 60.0}},
                                          });
}

// A seek past the show's end ends the show there, as it would have ended: status 0, the credit
// line once.
TEST(ViewerSeek, ASeekPastTheEndEndsTheShow) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const ProgramResult whole = run_program(SHOW);
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* commands : {"100:seek+100", "158:pgdn", "60:pause,60:seek+200", "20:pgdn,30:pgdn,40:pgdn,50:pgdn"}) {
        SCOPED_TRACE(commands);
        const ProgramResult r = run_program(SHOW + " --keys " + commands);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, whole.out);
        EXPECT_EQ(r.err, "");
    }
    // The end that --to puts among the keys comes in a run again from the start too: the pause
    // after it never does (a pause would hold the run until `timeout` ends it).
    const ProgramResult r = run_shell("timeout 60 " LUMO_BIN_DIR "/lumo --headless --fast --data " + default_data_dir() +
                                      " --to 50 --keys 45:seek-20,52:pause");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, whole.out);
}

TEST(ViewerSeek, ViewerCommandsAreCheckedBeforeAnythingStarts) {
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--keys 3:seek", "unknown key 'seek' in --keys"},
        {"--keys 3:seek+x", "unknown key 'seek+x' in --keys"},
        {"--keys 3:jump", "unknown key 'jump' in --keys"},
        {"--record /tmp/lumo-never.mkv --keys 3:seek+5", "a recording has no viewer"},
        {"--volume 101", "--volume takes 0 to 100, not '101'"},
        {"--volume loud", "--volume takes 0 to 100, not 'loud'"},
    };
    for (const Case& c : cases) expect_usage_error(std::string("lumo --headless --fast ") + c.args, c.message);
}

// A screenshot that a seek on passed is named as not taken when the show ends (status 1), unless
// a seek back brings its time again.
TEST(ViewerSeek, AScreenshotThatASeekPassedIsNamed) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string dir = make_temp_dir();
    ProgramResult r = run_program(SHOW + " --keys 40:seek+10,60:esc --shot-at 45,55 --shot-dir " + dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lumo: screenshot " + dir + "/shot-0045.00.png not taken: a seek went past 45.00 s\n");
    EXPECT_TRUE(file_exists(dir + "/shot-0055.00.png"));
    r = run_program(SHOW + " --keys 40:seek+10,52:seek-10,60:esc --shot-at 45,55 --shot-dir " + dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// SDL's dummy audio driver has one output; the list goes to stdout, one name a line. The show
// plays on it by that name; a name that no output has is said once, and the show plays silent.
TEST(ViewerSeek, AudioDevicesAreListedAndChosenByName) {
    const std::string sdl = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy " LUMO_BIN_DIR "/lumo";
    ProgramResult r = run_shell(sdl + " --list-audio-devices");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "System audio output device\n");
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string show = sdl + " --data " + default_data_dir() + " --keys 0.5:esc --volume 30";
    r = run_shell(show + " --audio-device 'System audio output device'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Using Host audio output\nSDL dummy output System audio output device"), std::string::npos)
        << r.out;
    r = run_shell(show + " --audio-device nowhere");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Using No Sound"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "lumo: the audio output 'nowhere' cannot be opened (lumo --list-audio-devices names them)\n");
}

}  // namespace
