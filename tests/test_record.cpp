// Video capture: one frame per refresh at 70 per second, the music beside it, and each lossless
// frame holds the very picture a screenshot of the same moment shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/default_data.h"
#include "support/ffprobe.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

TEST(Record, EveryRefreshIsOneFrameAndMatchesTheScreenshot) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = make_temp_dir();
    std::string video = dir + "/show.mkv";
    ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " --record " + video +
                                  " --shot-at 3.5 --shot-dir " + dir + " --keys 4:esc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe_stream(video, "v:0", "r_frame_rate"), "70/1");
    // Every picture whole in a 4:3 frame: 320×200 with each pixel twice across, each row 2 or 3
    // times down (the finale's 640×480 as it is).
    EXPECT_EQ(probe_stream(video, "v:0", "width"), "640");
    EXPECT_EQ(probe_stream(video, "v:0", "height"), "480");
    EXPECT_EQ(probe_stream(video, "v:0", "display_aspect_ratio"), "4:3");
    int frames = std::atoi(probe_stream(video, "v:0", "nb_read_frames").c_str());
    EXPECT_NEAR(frames, 4 * 70, 3);
    EXPECT_EQ(probe_stream(video, "a:0", "sample_rate"), "48000");

    // Frame 245 is the refresh that began at 3.5 s.
    std::string frame = dir + "/frame.png";
    std::string cmd = "ffmpeg -v error -y -i " + video + " -vf 'select=eq(n\\,245)' -frames:v 1 -pix_fmt rgb24 " + frame;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RgbImage shot, picture;
    ASSERT_TRUE(read_png_rgb(dir + "/shot-0003.50.png", &shot));
    ASSERT_TRUE(read_png_rgb(frame, &picture));
    ASSERT_EQ(shot.width, 320);
    std::string why;
    EXPECT_TRUE(frame_holds_picture(picture, shot, &why)) << why;
}

TEST(Record, NeedsAPacedClock) {
    ProgramResult r = run_program("lumo --record /tmp/x.mp4 --unpaced");
    EXPECT_EQ(r.status, 2);
}

// A recording of a run started with --from begins at that moment, its sound in step.
TEST(Record, AfterFromTheVideoBeginsThereWithItsSound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = make_temp_dir();
    std::string video = dir + "/part.mp4";
    ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " --from 60 --keys 63:esc --record " + video);
    ASSERT_EQ(r.status, 0) << r.err;
    double v = stream_end(video, "v:0"), a = stream_end(video, "a:0");
    EXPECT_NEAR(v, 3.0, 0.05);
    EXPECT_NEAR(a, v, 1.0 / 70);
}

}  // namespace
