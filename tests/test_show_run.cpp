// The lumo program as a user runs it: options, the sequence on the virtual clock, the ways out.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/default_data.h"
#include "support/run_program.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

const char* const CREDIT = "Lumo, a real-time show in 320x200 by the Lumo developers";

// A data directory with just a module: every picture and scene is missing, which the show
// survives.
std::string module_only_dir() {
    static std::string dir = [] {
        std::string d = make_temp_dir();
        write_s3m(d, "lumo-mx.s3m", S3mFixture{});
        return d;
    }();
    return dir;
}

TEST(ShowRun, OptionsAreCheckedBeforeAnythingStarts) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"--bogus", 2, "unknown option '--bogus'"},
        {"--sound loud", 2, "--sound takes auto or none"},
        {"--keys 3:enter", 2, "unknown key 'enter'"},
        {"--keys x:esc", 2, "malformed --keys entry"},
        {"--shot-at 1,,2", 2, "malformed --shot-at"},
        {"--data", 2, "needs a value"},
        {"--fast --unpaced", 2, "--unpaced"},
        // A folder that is not there, or a file, is refused before anything starts.
        {"--data /no/such/folder --headless", 2, "lumo: --data /no/such/folder: no such folder\n"},
        {"--data " LUMO_SOURCE_DIR "/README.md/x", 2, "lumo: --data " LUMO_SOURCE_DIR "/README.md/x: no such folder\n"},
        {"--data " LUMO_SOURCE_DIR "/README.md", 2, "lumo: --data " LUMO_SOURCE_DIR "/README.md: not a folder\n"},
        // An option of one value given twice is refused, whatever the values; so is an empty list.
        {"--record a.mp4 --headless --record b.mp4", 2, "--record is given twice"},
        {"--data /tmp --data /tmp", 2, "--data is given twice"},
        {"--from 5 --from finale", 2, "--from is given twice"},
        {"--shot-at 1 --shot-dir /tmp --shot-dir /tmp", 2, "--shot-dir is given twice"},
        {"--sound none --sound none", 2, "--sound is given twice"},
        {"--keys 1:esc --keys ''", 2, "malformed --keys entry ''"},
        {"--shot-at 1 --shot-at 2,1", 2, "--shot-at"},
        {"--keys 3:Enter", 2, "unknown key 'Enter'"},
        // The 3D scenes are drawn at 1, 2 or 4 times 320x200, and at no other.
        {"--hires 3", 2, "--hires takes 1, 2 or 4, not '3'"},
        {"--hires=0", 2, "--hires takes 1, 2 or 4, not '0'"},
        {"--hires 8", 2, "--hires takes 1, 2 or 4, not '8'"},
        {"--hires 04", 2, "--hires takes 1, 2 or 4, not '04'"},
        {"--hires 2x", 2, "--hires takes 1, 2 or 4, not '2x'"},
        {"--hires ''", 2, "--hires takes 1, 2 or 4, not ''"},
        {"--hires 2 --hires 2", 2, "--hires is given twice"},
        // A size is WIDTHxHEIGHT, within the window's bounds.
        {"--window 960*720", 2, "--window takes a size WxH from 64x48 to 16384x16384 (960x720), not '960*720'"},
        {"--window 32X720", 2, "--window takes a size WxH from 64x48 to 16384x16384 (960x720), not '32X720'"},
        // --name=value as well as --name value, under the same rules.
        {"--bogus=1", 2, "unknown option '--bogus'"},
        {"--fast=yes", 2, "--fast takes no value"},
        {"--help=1", 2, "--help takes no value"},
        {"--sound=loud", 2, "--sound takes auto or none"},
        {"--record=a.mp4 --headless --record b.mp4", 2, "--record is given twice"},
        {"--from=5 --from=finale", 2, "--from is given twice"},
        {"--keys=3:enter", 2, "unknown key 'enter'"},
        // A config file named on the command line must be there; and it is that file or none.
        {"--config /no/such/file --headless", 2, "lumo: --config /no/such/file: no such file\n"},
        {"--config " LUMO_SOURCE_DIR, 2, "lumo: --config " LUMO_SOURCE_DIR ": is a directory\n"},
        {"--config", 2, "option --config needs a value"},
        {"--no-config --config /dev/null", 2, "--config and --no-config are given together"},
        // --loop has no end of its own; a screensaver needs a window.
        {"--loop --headless --record a.mp4", 2, "--loop plays until it is stopped; --record makes a video of one run"},
        {"--loop --headless --to 5", 2, "--loop plays until it is stopped; --to and --length end a run"},
        {"--loop --headless --length 5", 2, "--loop plays until it is stopped; --to and --length end a run"},
        {"--root --headless", 2, "--root draws into a window; --headless has none"},
        {"-window-id 0x400001 --headless", 2, "--window-id draws into a window; --headless has none"},
    };
    for (const Case& c : cases) {
        ProgramResult r = run_program(std::string("lumo ") + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    ProgramResult help = run_program("lumo --help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--data", "--headless", "--fast", "--sound", "--fullscreen", "--unpaced", "--keys",
                               "--shot-at", "--shot-dir", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ProgramResult version = run_program("lumo --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("lumo ", 0), 0u);
}

// "lumo: textures\NAME: no such file; OUTCOME" for each name.
std::string missing(const std::vector<const char*>& names, const char* outcome) {
    std::string lines;
    for (const char* name : names) lines += std::string("lumo: textures\\") + name + ": no such file; " + outcome + "\n";
    return lines;
}

// A list option given again adds to its list, a flag given again changes nothing, and key
// names match without regard to case.
TEST(ShowRun, RepeatedListsAddUpAndKeyNamesTakeAnyCase) {
    struct Case {
        const char* args;
        int status;
        std::vector<const char*> written;
        const char* err;
    } cases[] = {
        // Both lists of times are taken.
        {"--shot-at 0.5 --shot-at 0.75,1 --keys 2:esc", 0, {"shot-0000.50.png", "shot-0000.75.png", "shot-0001.00.png"}, ""},
        // The first list's Esc ends the show before the second list's, so the shot at 2 never
        // comes: it is named, and the status is 1.
        {"--keys 1:esc --keys 9:esc --shot-at 2", 1, {}, "shot-0002.00.png"},
        {"--keys 9:esc --keys 1:ESC --shot-at 2", 1, {}, "shot-0002.00.png"},
        {"--headless --fast --headless --keys 0.5:Esc --shot-at 0.25", 0, {"shot-0000.25.png"}, ""},
        {"--shot-at=0.5 --shot-at 0.75 --keys=2:esc", 0, {"shot-0000.50.png", "shot-0000.75.png"}, ""},
        {"--keys 0.25:Space,0.5:KP_PLUS,0.6:kp_Minus,0.7:P,0.8:Left,0.9:RIGHT,1:eSc --shot-at 0.5", 0,
         {"shot-0000.50.png"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = make_temp_dir();
        ProgramResult r =
            run_program("lumo --headless --fast --data " + module_only_dir() + " --shot-dir " + dir + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(CREDIT), std::string::npos) << r.out;
        // The data set holds only the module: its missing files are named, nothing else is.
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);) {
            if (!*c.err || line.find(c.err) == std::string::npos) {
                EXPECT_NE(line.find(": no such file; "), std::string::npos) << line;
            }
        }
        for (const char* name : c.written) EXPECT_GT(slurp(dir + "/" + name).size(), 100u) << name;
        if (c.written.empty()) {
            EXPECT_FALSE(file_exists(dir + "/shot-0002.00.png"));
        }
    }
}

// The files missing from the data set are named as the show comes to them, each once.
TEST(ShowRun, EscEndsTheShowAtAnyMomentWithTheCreditLine) {
    const std::string set_up = missing({"bios.fnt", "tbl1.bin"}, "read as zeros");
    const std::string title_1 = missing({"lumo_s1.gif", "lumo_s2.gif", "lumo_s3.gif"}, "drawn black");
    const std::string title_2 = missing({"tarn.gif", "vesk.gif", "orlo.gif", "mivo.gif"}, "drawn black");
    const struct {
        const char* at;
        std::string err;
    } cases[] = {
        {"0", set_up},
        {"3", set_up + title_1},
        {"17.5", set_up + title_1 + title_2},
        {"30", set_up + title_1 + title_2},
    };
    for (const auto& c : cases) {
        ProgramResult r =
            run_program("lumo --headless --fast --data " + module_only_dir() + " --keys " + c.at + ":esc");
        SCOPED_TRACE(c.at);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\nUsing No Sound\n"), std::string::npos) << r.out;
        size_t credit = r.out.find(CREDIT);
        ASSERT_NE(credit, std::string::npos) << r.out;
        EXPECT_EQ(r.out.compare(r.out.size() - 3, 3, ".\n\n"), 0);
        EXPECT_EQ(r.err, c.err);
    }
}

// Without pictures the title sequences still run their waits; the first scene file is missing,
// or is a folder or a FIFO, which can't be read either (and the FIFO must not hold the show).
TEST(ShowRun, AMissingSceneFileEndsTheShowWithItsMessage) {
    for (const char* make : {"", "mkdir objects/pot.3ds", "mkfifo objects/pot.3ds"}) {
        SCOPED_TRACE(make);
        std::string dir = module_only_dir();
        if (*make) {
            dir = make_temp_dir();
            write_s3m(dir, "lumo-mx.s3m", S3mFixture{});
            ASSERT_EQ(std::system(("cd " + dir + " && mkdir objects && " + make).c_str()), 0);
        }
        ProgramResult r = run_program("lumo --headless --fast --data " + dir);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("Can't open objects\\pot.3ds!\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(CREDIT), std::string::npos);
    }
}

// Screenshots are named by their time and show what the display showed then: the same run twice
// gives the same pictures.
TEST(ShowRun, ScreenshotsAreTakenOnTheVirtualClockAndRepeat) {
    std::string a = make_temp_dir(), b = make_temp_dir();
    for (const std::string& dir : {a, b}) {
        ProgramResult r = run_program("lumo --headless --fast --data " + module_only_dir() +
                                      " --shot-at 0.5,1.25,20 --shot-dir " + dir + " --keys 21:esc");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (const char* name : {"shot-0000.50.png", "shot-0001.25.png", "shot-0020.00.png"}) {
        std::string first = slurp(a + "/" + name), second = slurp(b + "/" + name);
        EXPECT_GT(first.size(), 100u) << name;
        EXPECT_EQ(first, second) << name;
    }
}

TEST(ShowRun, CtrlCInTheTerminalActsAsEsc) {
    std::string line = std::string("sh -c '") + LUMO_BIN_DIR + "/lumo --headless --data " + module_only_dir() +
                       " >" + module_only_dir() + "/int.txt 2>&1 & p=$!; sleep 1.5; kill -INT $p; wait $p'";
    int raw = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string out = slurp(module_only_dir() + "/int.txt");
    EXPECT_NE(out.find(CREDIT), std::string::npos) << out;
}

// Key and screenshot times that are not whole refreshes or whose sums do not round-trip in
// seconds still fall due, on the virtual clock, and the run ends (the process has a time limit).
TEST(ShowRun, AwkwardScriptedTimesFallDueAndTheShowEnds) {
    struct Case {
        const char* keys;
        const char* shots;
        std::vector<const char*> files;
    } cases[] = {
        {"40.2:kp_plus,41:esc", "40.2", {"shot-0040.20.png"}},
        {"32.84:space,34:esc", "32.84", {"shot-0032.84.png"}},
        {"0.1:space,0.1:kp_plus,0.3:esc", "0.1", {"shot-0000.10.png"}},
        {"1e-9:p,1e-9:esc", "1e-9", {"shot-0000.00.png"}},
        // Closer together than one refresh (1/70 s).
        {"50:p,50.001:p,50.002:o,50.0021:i,50.003:esc", "49.99,50.001",
         {"shot-0049.99.png", "shot-0050.00.png"}},
        {"45:right,45.000000001:left,45.1:esc", "45.000000001", {"shot-0045.00.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string dir = make_temp_dir();
        std::string out = dir + "/out.txt";
        int raw = std::system((std::string("timeout -s KILL 60 ") + LUMO_BIN_DIR +
                               "/lumo --headless --fast --data " + default_data_dir() + " --keys " + c.keys + " --shot-at " +
                               c.shots + " --shot-dir " + dir + " </dev/null >" + out + " 2>&1")
                                  .c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp(out);
        EXPECT_NE(slurp(out).find(CREDIT), std::string::npos) << slurp(out);
        for (const char* name : c.files) EXPECT_GT(slurp(dir + "/" + name).size(), 100u) << name;
    }
}

// Without a display (and without --headless) nothing is played unseen: one line names the ways
// to run without a window, and the show does not start.
TEST(ShowRun, NoDisplayIsOneLineAndStatusOne) {
    std::string dir = make_temp_dir();
    int raw = std::system((std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + LUMO_BIN_DIR +
                           "/lumo --data " + module_only_dir() + " </dev/null >" + dir + "/out.txt 2>" + dir +
                           "/err.txt")
                              .c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    std::string err = slurp(dir + "/err.txt");
    if (WEXITSTATUS(raw) == 0 && err.empty()) GTEST_SKIP() << "this host has a display without X11 or Wayland";
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(err, "lumo: no display found; --headless plays the show without a window, --record FILE makes a video "
                   "of it\n");
    EXPECT_EQ(slurp(dir + "/out.txt"), "");
}

// The default data set with a file of every kind the show can't read as it asks: each is named
// once on stderr, by the path the show asked for, with the reason and what is shown instead, as
// the show comes to it (the font and the shade table once the music has started); the show plays
// on to its end with status 0 and its usual output. The flare is loaded in both scenes and named
// once. A run that seeks the finale unseen names the same files, once each.
TEST(ShowRun, AFileTheShowCantReadIsNamedOnceWithTheReason) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string dir = make_temp_dir() + "/data";
    const std::string t = dir + "/textures/";
    const bool io_error = reading_fails_with_eio("/proc/self/mem");
    ASSERT_EQ(std::system(("cp -r " + default_data_dir() + " " + dir + " && cd " + t + " && head -c 1000 " +
                           default_data_dir() + "/textures/bios.fnt > bios.fnt && rm tbl1.bin nuv.gif "
                           "flare.gif dudes.gif scene.gif && mkfifo dudes.gif && mkdir scene.gif && echo hello > "
                           "tarn.gif" +
                           (io_error ? " && rm lumo_s2.gif && ln -s /proc/self/mem lumo_s2.gif" : ""))
                              .c_str()),
              0);
    // A GIF whose LZW code size is 12, and one that ends before its image.
    const std::string wide = std::string("GIF89a\x40\0\x40\0\x80\0\0", 13) + std::string(6, '\x3f') +
                             std::string("\x2c\0\0\0\0\x40\0\x40\0\0\x0c\0\x3b", 13);
    const std::string cut = std::string("GIF89a\x40\0\x40\0\x80\0\0", 13);
    for (const auto& [name, bytes] : {std::pair{"vel_log.gif", wide}, std::pair{"vel_lg.gif", cut}}) {
        FILE* f = std::fopen((t + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string expected = "lumo: textures\\bios.fnt: short (1000 of 2048 bytes); the rest read as zeros\n"
                           "lumo: textures\\tbl1.bin: no such file; read as zeros\n";
    if (io_error) expected += "lumo: textures\\lumo_s2.gif: input/output error; drawn black\n";
    expected += "lumo: textures\\tarn.gif: not a GIF or PCX picture; the previous picture stays\n"
                "lumo: textures\\dudes.gif: not a regular file; drawn black\n"
                "lumo: textures\\nuv.gif: no such file; drawn black\n"
                "lumo: textures\\flare.gif: no such file; the lights are not drawn\n"
                "lumo: textures\\vel_log.gif: a GIF of LZW code size 12, not 2 to 9; drawn black\n"
                "lumo: textures\\scene.gif: is a directory; the previous picture stays\n"
                "lumo: textures\\vel_lg.gif: a GIF that ends before its image; drawn black\n";
    for (const char* from : {"", " --from finale"}) {
        SCOPED_TRACE(from);
        ProgramResult r = run_program("lumo --headless --fast --data " + dir + from);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\nUsing No Sound\nsilent mixer, using port 0, IRQ 0 and DMA 0\n" + std::string(CREDIT) +
                             ", for everyone who keeps old formats alive.\n\n");
        EXPECT_EQ(r.err, expected);
    }
    if (!io_error) GTEST_SKIP() << "reading /proc/self/mem does not fail here: the read error was not tried";
}

TEST(ShowRun, AMissingModuleIsTheKitsError) {
    std::string empty = make_temp_dir();
    ProgramResult r = run_program("lumo --headless --fast --data " + empty);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "MIDAS Error: Unable to open file lumo-mx.s3m in the data folder " + empty +
                         " (No such file or directory)\n");
}

}  // namespace
