// lumo-inspect on inputs that hold nothing to inspect: each ends with one line on stderr that
// names what it did not find, and a status that says so (1 for an input, 2 for a malformed
// command line); none prints a result or waits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/default_data.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

struct Inspected {
    int status = -1;
    std::string out, err;
};

// The inspector with `args`, killed after 20 s (status 124) should it wait or loop.
Inspected inspect(const std::string& dir, const std::string& args) {
    static int serial = 0;
    const std::string out = dir + "/out" + std::to_string(serial) + ".txt";
    const std::string err = dir + "/err" + std::to_string(serial++) + ".txt";
    const std::string line = "cd " + dir + " && timeout 20 " + LUMO_BIN_DIR + "/lumo-inspect " + args +
                             " </dev/null >" + out + " 2>" + err;
    const int raw = std::system(line.c_str());
    Inspected r;
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// A folder with a folder, a FIFO, the default first scene without its pages, a data set with one
// picture taken away and one with a FIFO in a picture's place.
class InspectFaults : public ::testing::Test {
protected:
    static std::string dir;
    static void SetUpTestSuite() {
        dir = make_temp_dir();
        const std::string data = default_data_dir();
        const std::string setup = "cd " + dir + " && mkdir folder.gif empty && mkfifo fifo.gif fifo.3ds && "
                                  "mkdir -p bare/objects && cp " + data + "/objects/pot.3ds bare/objects/ && "
                                  "cp -r " + data + " partial && rm partial/textures/sky.gif && "
                                  "cp -r " + data + " fifoset && rm fifoset/textures/tarn.gif && "
                                  "mkfifo fifoset/textures/tarn.gif && : >empty.3ds && cp " + data + "/textures/nuv.gif not-a-scene.3ds";
        ASSERT_EQ(std::system(setup.c_str()), 0);
    }
};
std::string InspectFaults::dir;

TEST_F(InspectFaults, EachEndsWithOneLineNamingWhatItDidNotFind) {
    const std::string pot = default_data_dir() + "/objects/pot.3ds";
    struct Case {
        std::string args;
        int status;
        std::string message;  // on stderr, in one line
    } cases[] = {
        {"picture folder.gif", 1, "lumo-inspect picture: folder.gif: a folder, not a file"},
        {"picture fifo.gif", 1, "lumo-inspect picture: fifo.gif: not a regular file"},
        {"picture missing.gif", 1, "lumo-inspect picture: missing.gif: no such file"},
        {"scene folder.gif", 1, "lumo-inspect scene: folder.gif: a folder, not a file"},
        {"scene fifo.3ds", 1, "lumo-inspect scene: fifo.3ds: not a regular file"},
        {"track fifo.3ds --frames 0", 1, "lumo-inspect track: fifo.3ds: not a regular file"},
        {"render folder.gif --scene-number 1 --frame 0 --png x.png", 1, "render: folder.gif: a folder, not a file"},
        {"render fifo.3ds --scene-number 1 --frame 0 --png x.png", 1, "render: fifo.3ds: not a regular file"},
        // Files in which the reader found nothing.
        {"track empty.3ds --frames 0", 1, "lumo-inspect track: empty.3ds: no scene in it"},
        {"track not-a-scene.3ds --frames 0", 1, "lumo-inspect track: not-a-scene.3ds: no scene in it"},
        {"render empty.3ds --scene-number 1 --frame 0 --png x.png --pages " + default_data_dir(), 1,
         "lumo-inspect render: empty.3ds: no scene in it (no object, light or keyframe node was read)"},
        // The pages of scene 1 are looked up in the data set's folder, the one that holds textures/.
        {"render bare/objects/pot.3ds --scene-number 1 --frame 0 --png x.png", 1,
         "missing textures/lumo.gif, textures/dudes.gif, textures/nuv.gif"},
        {"render " + pot + " --scene-number 1 --frame 0 --png x.png --pages empty", 1,
         "scene 1's pages in " + dir + "/empty: missing textures/lumo.gif"},
        {"render " + pot + " --scene-number 2 --frame 0 --png x.png --pages partial", 1, "missing textures/sky.gif"},
        {"render " + pot + " --scene-number 1 --frame 0 --png x.png --pages nowhere", 1,
         "render: nowhere: no such folder"},
        {"contact-sheet nowhere --png sheet.png", 1, "contact-sheet: nowhere: no such folder"},
        {"contact-sheet fifo.gif --png sheet.png", 1, "contact-sheet: fifo.gif: no such folder"},
        {"contact-sheet empty --png sheet.png", 1, "contact-sheet: empty: no file of a data set in empty/textures/"},
        // Numbers are taken whole.
        {"scene " + pot + " --scene-number 1x", 2, "bad scene number '1x'"},
        {"track " + pot + " --scene-number 1x --frames 0", 2, "the scene number is 1 or 2, not '1x'"},
        {"track " + pot + " --frames 0,nan", 2, "bad frame list '0,nan'"},
        {"render " + pot + " --scene-number 1x --frame 0 --png x.png", 2, "the scene number is 1 or 2, not '1x'"},
        {"render " + pot + " --scene-number 1 --frame 3x --png x.png", 2, "bad frame '3x'"},
        {"render " + pot + " --scene-number 1 --frame inf --png x.png", 2, "bad frame 'inf'"},
        {"picture " + pot + " --width 320x --height 200", 2, "bad width '320x'"},
        // Frames far outside the scene's range (0 to 1500) are refused rather than counted to.
        {"render " + pot + " --scene-number 1 --frame 16777216 --png x.png", 2,
         "frame 16777216 is outside " + pot + "'s frames 0 to 1500 (and 100 either side)"},
        {"render " + pot + " --scene-number 1 --frame -101 --png x.png", 2, "frame -101 is outside"},
        {"contact-sheet " + default_data_dir() + " --pgn sheet.png", 2, "usage: lumo-inspect contact-sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Inspected r = inspect(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "");
    }
    struct stat st;
    EXPECT_NE(::stat((dir + "/x.png").c_str(), &st), 0) << "no picture was written";
    EXPECT_NE(::stat((dir + "/sheet.png").c_str(), &st), 0) << "no sheet was written";
}

// What is there is still inspected: a frame inside the margin, the pages given with --pages,
// a sheet with one picture missing (named in the JSON and on stderr, status 0).
TEST_F(InspectFaults, WhatIsThereIsStillInspected) {
    const std::string pot = default_data_dir() + "/objects/pot.3ds";
    Inspected r = inspect(dir, "render bare/objects/pot.3ds --scene-number 1 --frame 1550 --png in.png --pages partial");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"frame\": 1550"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"drawn_pixels\": 0,"), std::string::npos) << r.out;

    r = inspect(dir, "contact-sheet partial --png partial.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"written\": true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"missing\": [\"sky.gif\"]"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "lumo-inspect contact-sheet: missing in partial/textures/: sky.gif\n");
    // A FIFO among the pictures counts as missing; the sheet does not wait for it.
    r = inspect(dir, "contact-sheet fifoset --png fifoset.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"missing\": [\"tarn.gif\"]"), std::string::npos) << r.out;

    // An empty scene is printed as read, and said to be empty.
    r = inspect(dir, "scene not-a-scene.3ds");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"object_count\": 0"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "lumo-inspect scene: not-a-scene.3ds: no scene in it (no object, light or keyframe node was read)\n");

    r = inspect(dir, "render --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--pages DIR is the data set's folder, the one that holds textures/"), std::string::npos)
        << r.out;
}

}  // namespace
