// Captures as people see them: screenshots that carry the shape of their pixels or are drawn at
// 4:3 with square pixels (--shot-scale), recordings at a size of their own with the picture at
// 4:3 (--record-size), a lossless recording that holds every pixel of every part, and the run's
// end at a moment asked for (--to, --length).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/viewer/shot_picture.h"
#include "support/default_data.h"
#include "support/ffprobe.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

const std::string SHOW = "lumo --headless --fast --data " + default_data_dir();

TEST(Captures, EachPictureSizeHasItsPixelShapeAt4By3) {
    struct Case {
        int width, height;
        PixelShape shape;
    } cases[] = {{320, 200, {5, 6}}, {640, 400, {5, 6}}, {1280, 800, {5, 6}}, {640, 480, {1, 1}}, {320, 240, {1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const PixelShape s = pixel_shape_at_4_3(c.width, c.height);
        EXPECT_EQ(s.x, c.shape.x);
        EXPECT_EQ(s.y, c.shape.y);
    }
}

// A screenshot at its own size says in its pHYs how tall its pixels are: pixels per unit, so a
// pixel 5 wide and 6 tall is 6 per unit across and 5 down. At --shot-scale N it is N times the
// picture's width at 4:3 with square pixels, in every scaling mode.
TEST(Captures, ScreenshotsCarryTheirPixelShapeOrAreDrawnAt4By3) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    struct Case {
        const char* options;
        const char* shot;  // 2 s: the title (320×200); 156 s: the finale (640×480)
        int width, height;
        unsigned across, down;
    } cases[] = {
        {"--shot-at 2", "shot-0002.00.png", 320, 200, 6, 5},
        {"--from finale --shot-at 156", "shot-0156.00.png", 640, 480, 1, 1},
        {"--shot-at 2 --shot-scale 3", "shot-0002.00.png", 960, 720, 1, 1},
        {"--shot-at 2 --shot-scale 3 --scale integer", "shot-0002.00.png", 960, 720, 1, 1},
        {"--shot-at 2 --shot-scale 2 --scale nearest", "shot-0002.00.png", 640, 480, 1, 1},
        {"--from finale --shot-at 156 --shot-scale 3", "shot-0156.00.png", 1920, 1440, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string dir = make_temp_dir();
        ProgramResult r = run_program(SHOW + " " + c.options + " --shot-dir " + dir);
        ASSERT_EQ(r.status, 0) << r.err;
        RgbImage shot;
        ASSERT_TRUE(read_png_rgb(dir + "/" + c.shot, &shot));
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
        unsigned across, down;
        ASSERT_TRUE(read_png_pixels_per_unit(dir + "/" + c.shot, &across, &down));
        EXPECT_EQ(across, c.across);
        EXPECT_EQ(down, c.down);
    }
}

// In integer mode a shot at 3× holds 320×200 at whole square repeats, 3 × 3, centred between
// black bands (960×600 in 960×720); at 5× (1600×1200) it holds it at 4:3, 5 × 6.
TEST(Captures, IntegerShotsRepeatEveryPixelWhole) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string dir = make_temp_dir();
    ASSERT_EQ(run_program(SHOW + " --shot-at 2 --shot-dir " + dir).status, 0);
    RgbImage picture;
    ASSERT_TRUE(read_png_rgb(dir + "/shot-0002.00.png", &picture));
    struct Case {
        int n, across, down, top;
    } cases[] = {{3, 3, 3, 60}, {5, 5, 6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const std::string out = make_temp_dir();
        ProgramResult r = run_program(SHOW + " --shot-at 2 --scale integer --shot-scale " + std::to_string(c.n) +
                                      " --shot-dir " + out);
        ASSERT_EQ(r.status, 0) << r.err;
        RgbImage shot;
        ASSERT_TRUE(read_png_rgb(out + "/shot-0002.00.png", &shot));
        size_t wrong = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const int py = (y - c.top) / c.down, px = x / c.across;
                const bool inside = y >= c.top && py < picture.height;
                for (int k = 0; k < 3; ++k) {
                    const uint8_t want = inside ? picture.rgb[(static_cast<size_t>(py) * picture.width + px) * 3 + k] : 0;
                    if (shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3 + k] != want) ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// A recording's frames and their shape: ffprobe's width, height, sample and display aspect.
TEST(Captures, ARecordingHasItsSizeAndShowsThePictureAt4By3) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    struct Case {
        const char* file;
        const char* options;
        const char *width, *height, *display;
    } cases[] = {
        {"a.mp4", "", "1280", "960", "4:3"},
        {"a.webm", "", "1280", "960", "4:3"},
        {"a.mkv", "", "640", "480", "4:3"},
        {"a.mp4", "--record-size 1920x1080", "1920", "1080", "16:9"},
        {"a.mkv", "--record-size 1280x960", "1280", "960", "4:3"},
        // At --hires N the frame holds the scenes' N×320 by N×200 whole too.
        {"a.mp4", "--hires 4", "1280", "960", "4:3"},
        {"a.mkv", "--hires 2", "640", "480", "4:3"},
        {"a.mkv", "--hires 4", "1280", "960", "4:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.options);
        const std::string dir = make_temp_dir(), video = dir + "/" + c.file;
        ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " --to 1 --record " + video + " " +
                                      c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(probe_stream(video, "v:0", "width"), c.width);
        EXPECT_EQ(probe_stream(video, "v:0", "height"), c.height);
        const std::string sample = probe_stream(video, "v:0", "sample_aspect_ratio");
        EXPECT_TRUE(sample == "1:1" || sample == "N/A" || sample.empty()) << sample;  // square pixels
        EXPECT_EQ(probe_stream(video, "v:0", "display_aspect_ratio"), c.display);
    }
    // In 16:9 the picture is at 4:3 in the middle: black on either side.
    const std::string dir = make_temp_dir();
    ASSERT_EQ(run_program("lumo --headless --data " + default_data_dir() +
                          " --to 3 --record-size 1920x1080 --record " + dir + "/wide.mp4")
                  .status,
              0);
    ASSERT_TRUE(decode_frame(dir + "/wide.mp4", 140, dir + "/frame.png"));
    RgbImage frame;
    ASSERT_TRUE(read_png_rgb(dir + "/frame.png", &frame));
    auto column_light = [&](int x) {
        long sum = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int k = 0; k < 3; ++k) sum += frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3 + k];
        return sum / frame.height;
    };
    EXPECT_LT(column_light(100), 8);
    EXPECT_LT(column_light(1820), 8);
    EXPECT_GT(column_light(960), 40);
}

// The lossless recording holds every pixel of the 320×200 title (in its fade too, where the
// palette changes at every refresh) and of the 640×480 finale, and at --hires N of a 3D scene's
// N×320 by N×200 frame (the rest of the show too, in a frame of 1280×960 at N = 4): the frames
// decoded at the moments of screenshots hold their rows whole, in order; in a frame wider or
// taller than 4:3, between its bars.
TEST(Captures, TheLosslessRecordingHoldsEveryPartsPixels) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    struct Case {
        const char* options;
        const char* shot;
        int frame;  // the refresh of the screenshot, from the video's start
        int width;
    } cases[] = {
        {"--shot-at 1.5 --to 2", "shot-0001.50.png", 105, 320},
        {"--shot-at 3.5 --to 4", "shot-0003.50.png", 245, 320},
        {"--from 155 --shot-at 155.5 --to 156", "shot-0155.50.png", 35, 640},
        {"--hires 2 --from 141 --shot-at 141.5 --to 142", "shot-0141.50.png", 35, 640},
        {"--hires 4 --from 141 --shot-at 141.5 --to 142", "shot-0141.50.png", 35, 1280},
        {"--hires 4 --shot-at 3.5 --to 4", "shot-0003.50.png", 245, 320},
        {"--shot-at 3.5 --to 4 --record-size 1708x960", "shot-0003.50.png", 245, 320},
        {"--from 155 --shot-at 155.5 --to 156 --record-size 1280x1200", "shot-0155.50.png", 35, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string dir = make_temp_dir(), video = dir + "/a.mkv";
        ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " " + c.options +
                                      " --shot-dir " + dir + " --record " + video);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(decode_frame(video, c.frame, dir + "/frame.png"));
        RgbImage frame, shot;
        ASSERT_TRUE(read_png_rgb(dir + "/frame.png", &frame));
        ASSERT_TRUE(read_png_rgb(dir + "/" + c.shot, &shot));
        EXPECT_EQ(shot.width, c.width);
        // The 4:3 area in the middle of the frame.
        const int area_w = std::min(frame.width, frame.height * 4 / 3), area_h = area_w * 3 / 4;
        const int left = (frame.width - area_w) / 2, top = (frame.height - area_h) / 2;
        RgbImage area;
        area.width = area_w;
        area.height = area_h;
        for (int y = 0; y < area_h; ++y) {
            const uint8_t* row = frame.rgb.data() + (static_cast<size_t>(top + y) * frame.width + left) * 3;
            area.rgb.insert(area.rgb.end(), row, row + static_cast<size_t>(area_w) * 3);
        }
        std::string why;
        EXPECT_TRUE(frame_holds_picture(area, shot, &why)) << why;
        // The bars are black: the frame's first column and row where they lie outside the area.
        long bars = 0;
        for (int y = 0; left > 0 && y < frame.height; ++y)
            for (int k = 0; k < 3; ++k) bars += frame.rgb[static_cast<size_t>(y) * frame.width * 3 + k];
        for (int x = 0; top > 0 && x < frame.width * 3; ++x) bars += frame.rgb[x];
        EXPECT_EQ(bars, 0);
    }
}

// --to and --length end the run as Esc does, with status 0; a recording's last frame is the
// refresh at that moment (its video starts at --from).
TEST(Captures, ToAndLengthEndTheRunThere) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    struct Case {
        const char* options;
        double last_frame;  // in the video
    } cases[] = {
        {"--to 3", 3.0},
        {"--length 2.5", 2.5},
        {"--from 60 --to 62", 2.0},
        {"--from 60 --length 1.5", 1.5},
        {"--to 4 --length 3", 3.0},
        {"--from scene1 --length 1", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string dir = make_temp_dir(), video = dir + "/a.mp4";
        ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " " + c.options +
                                      " --record " + video);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NEAR(stream_end(video, "v:0") - 1.0 / 70, c.last_frame, 0.1 / 70);
    }
    // Without a recording too, on the virtual clock and in real time.
    for (const char* run : {"--fast --to 1.5", "--length 0.5"}) {
        SCOPED_TRACE(run);
        ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " " + run);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST(Captures, WrongCaptureOptionsAreNamed) {
    struct Case {
        const char* options;
        const char* message;
    } cases[] = {
        {"--to 0", "--to 0 is not after the run's start (0 s)"},
        {"--from 60 --to 50", "--to 50 is not after the run's start (--from 60)"},
        {"--to soon", "--to takes seconds of show time, not 'soon'"},
        {"--length 0", "--length takes a number of seconds above 0, not '0'"},
        {"--to 5 --shot-at 6", "--shot-at 6 comes after the run's end (--to 5)"},
        {"--to 100 --length 10 --shot-at 50", "--shot-at 50 comes after the run's end (--length 10)"},
        {"--shot-scale 0", "--shot-scale takes a whole number from 1 to 8, not '0'"},
        {"--shot-scale 2.5", "--shot-scale takes a whole number from 1 to 8, not '2.5'"},
        {"--record-size 1280x960", "--record-size needs --record"},
        {"--record /tmp/x.mp4 --record-size 1281x960", "--record-size takes WIDTHxHEIGHT, even numbers"},
        {"--record /tmp/x.mkv --record-size 1280x720", "cannot hold every picture whole"},
        {"--hires 4 --record /tmp/x.mkv --record-size 640x480", "must be a whole multiple of 1280 wide"},
    };
    for (const Case& c : cases)
        expect_usage_error("lumo --headless --fast --data " + default_data_dir() + " " + c.options, c.message);
    // Nothing is recorded without ffmpeg on the PATH.
    const ProgramResult none = run_shell("PATH=/nonexistent " LUMO_BIN_DIR "/lumo --headless --record /tmp/x.mp4");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "lumo: --record needs ffmpeg (Debian package ffmpeg) (see lumo --help)\n");
    // A --to before the part that --from names is found where the part begins.
    if (!have_default_data()) return;
    ProgramResult r = run_program(SHOW + " --from scene1 --to 20");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--to 20 is not after the run's start (32."), std::string::npos) << r.err;
}

}  // namespace
