// Both title sequences on the default pictures: screenshots during each hold show the picture at
// full level, exactly as giflib decodes it, and during each fade a level between black and full.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/default_data.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

// The picture as the display shows it at full level: giflib's pixels through the file's
// palette, cut to the DAC's 6 bits and widened again as the display does.
RgbImage expected_picture(const std::string& name) {
    RgbImage out;
    std::string path = default_data_dir() + "/textures/" + name;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SColorMap) {
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        const SavedImage& image = gif->SavedImages[0];
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        for (int i = 0; i < out.width * out.height; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[image.RasterBits[i]];
            const uint8_t comps[3] = {c.Red, c.Green, c.Blue};
            for (int k = 0; k < 3; ++k) {
                uint8_t v = comps[k] >> 2;
                out.rgb[i * 3 + k] = static_cast<uint8_t>((v << 2) | (v >> 4));
            }
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

struct Moment {
    double at;
    const char* picture;
    bool full;  // a hold (full level) or a fade (a level between)
};

// Title sequence 1 from the start of the show's clock: a second of black, then (fade-in, hold,
// fade-out) = (1, 3, 1), (1, 2, 1), (2, 4, 1). Sequence 2 begins at 17 s: a second of black, then
// four times (0.5, 2.8, 0.5), the last hold 2.4.
const Moment MOMENTS[] = {
    {1.5, "lumo_s1.gif", false},  {3.5, "lumo_s1.gif", true},  {5.5, "lumo_s1.gif", false},
    {8.0, "lumo_s2.gif", true},   {11.0, "lumo_s3.gif", false}, {14.0, "lumo_s3.gif", true},
    {19.9, "tarn.gif", true},     {21.55, "tarn.gif", false},   {23.7, "vesk.gif", true},
    {27.5, "orlo.gif", true},     {31.1, "mivo.gif", true},
};

void check_moments(const std::string& dir, bool fades_too) {
    for (const Moment& m : MOMENTS) {
        if (!m.full && !fades_too) continue;
        SCOPED_TRACE(testing::Message() << m.at << " s, " << m.picture);
        RgbImage shot, picture = expected_picture(m.picture);
        ASSERT_TRUE(read_png_rgb(dir + "/" + shot_name(m.at), &shot));
        ASSERT_EQ(shot.width, 320);
        ASSERT_EQ(shot.height, 200);
        ASSERT_EQ(picture.rgb.size(), shot.rgb.size());
        if (m.full) {
            EXPECT_EQ(shot.rgb, picture.rgb);
            continue;
        }
        // A fade: every component at or below the picture's, the sum clearly between.
        long shot_sum = 0, full_sum = 0;
        size_t above = 0;
        for (size_t i = 0; i < shot.rgb.size(); ++i) {
            shot_sum += shot.rgb[i];
            full_sum += picture.rgb[i];
            if (shot.rgb[i] > picture.rgb[i]) ++above;
        }
        EXPECT_EQ(above, 0u);
        EXPECT_GT(shot_sum, full_sum / 10);
        EXPECT_LT(shot_sum, full_sum * 9 / 10);
    }
}

std::string shot_list(bool fades_too) {
    std::string list;
    for (const Moment& m : MOMENTS) {
        if (!m.full && !fades_too) continue;
        if (!list.empty()) list += ",";
        char t[16];
        std::snprintf(t, sizeof t, "%.2f", m.at);
        list += t;
    }
    return list;
}

TEST(TitleSequences, OnTheVirtualClock) {
    std::string dir = make_temp_dir();
    ProgramResult r = run_program("lumo --headless --fast --data " + default_data_dir() + " --shot-at " + shot_list(true) +
                                  " --shot-dir " + dir + " --keys 33:esc");
    ASSERT_EQ(r.status, 0) << r.err;
    check_moments(dir, true);
}

// The same holds in real time (about half a minute).
TEST(TitleSequences, InRealTime) {
    std::string dir = make_temp_dir();
    ProgramResult r = run_program("lumo --headless --data " + default_data_dir() + " --shot-at " + shot_list(false) +
                                  " --shot-dir " + dir + " --keys 31.5:esc");
    ASSERT_EQ(r.status, 0) << r.err;
    check_moments(dir, false);
}

}  // namespace
