// lumo-inspect render: one frame of a scene file through the scene player's pipeline.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/chunk_writer.h"
#include "support/default_data.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

// A 320×200 picture of colour bands (indices 1..200) with a red-to-blue palette.
void write_page(const std::string& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    // Entry 0 is black and each other entry has green 40, so a non-zero green byte in a rendered
    // picture marks a pixel drawn from a page. The tests below rely on this to tell the square
    // from the background.
    GifColorType colours[256];
    colours[0] = {0, 0, 0};
    for (int i = 1; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i), 40, static_cast<GifByteType>(255 - i)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    ASSERT_EQ(EGifPutScreenDesc(gif, 320, 200, 8, 0, map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 320, 200, false, nullptr), GIF_OK);
    std::vector<GifPixelType> line(320);
    for (int y = 0; y < 200; ++y) {
        // Diagonal bands eight pixels wide. The far corner, x = 319 and y = 199, gives 39 + 24 =
        // 63 and so index 64; index 0 is never written, which keeps black out of the pages.
        for (int x = 0; x < 320; ++x) line[x] = static_cast<GifPixelType>(1 + (x / 8 + y / 8) % 200);
        ASSERT_EQ(EGifPutLine(gif, line.data(), 320), GIF_OK);
    }
    // giflib keeps its own copy of the map from EGifPutScreenDesc, so this one is still ours to
    // free.
    GifFreeMapObject(map);
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// A data directory with scene 1's three pages and a scene: a square eight file units wide at
// the origin, the eye 20 units in front of it (beyond the near plane, at 60 / 156 × 1000 units).
std::string make_data_set() {
    const std::string dir = make_temp_dir();
    ::mkdir((dir + "/textures").c_str(), 0755);
    ::mkdir((dir + "/objects").c_str(), 0755);
    // A failed ASSERT in write_page returns only from write_page; the loop here carries on with
    // the next page.
    for (const char* name : {"lumo.gif", "dudes.gif", "nuv.gif"}) write_page(dir + "/textures/" + name);
    ChunkWriter w;
    // This chunk stays open until the last end(), so the mesh section 0x3D3D and the keyframer
    // section 0xB000 both nest inside it. Each begin() needs its own end() in that order.
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    // The square lies in the plane y = 0. Both triangles turn counter-clockwise seen from negative
    // y, where the eye is, and the mapping stays below 1 so that it does not reach the page's far
    // edge.
    add_mesh(w, "square", {{-4, 0, -4}, {4, 0, -4}, {4, 0, 4}, {-4, 0, 4}}, {{0, 1, 2}, {0, 2, 3}},
             {{0.0f, 0.0f}, {0.99f, 0.0f}, {0.99f, 0.99f}, {0.0f, 0.99f}});
    add_camera(w, "Camera01");
    w.end();
    w.begin(0xB000);
    add_frames(w, 0, 100);
    add_node(w, 0xB002, 0, "square", {{0, {0, 0, 0}}});
    // A camera's first node drives the point looked at, its second the eye.
    add_node(w, 0xB003, 1, "Camera01", {{0, {0, 0, 0}}});
    // The eye moves from 20 units away at frame 0 to 12 at frame 100, always on the negative y
    // side.
    add_node(w, 0xB004, 2, "Camera01.Target", {{0, {0, -20, 0}}, {100, {0, -12, 0}}});
    w.end();
    w.end();
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(w.save(dir + "/objects/square.3ds"));
    return dir;
}

// Reads the count out of the program's JSON output. The key with its quotes, colon and space is 16
// characters long, and stol stops at the first character after the digits. A missing key gives -1,
// which fails the lower bounds the tests set.
long drawn_pixels(const std::string& json) {
    const size_t at = json.find("\"drawn_pixels\": ");
    return at == std::string::npos ? -1 : std::stol(json.substr(at + 16));
}

TEST(RenderInspect, DrawsTheSceneThroughItsPalette) {
    const std::string dir = make_data_set();
    const std::string png = dir + "/frame.png";
    ProgramResult r = run_program("lumo-inspect render " + dir + "/objects/square.3ds --scene-number 1 --frame 0 --png " + png);
    ASSERT_EQ(r.status, 0) << r.err;
    // 8000 units at 20000 in front with a focal length of 156: about 62 pixels square.
    const long drawn = drawn_pixels(r.out);
    // 8 × 156 / 20 = 62.4 pixels a side, about 3900 in all; the bounds 3025 and 4900 leave room
    // for rounding at the edges.
    EXPECT_GT(drawn, 55 * 55);
    EXPECT_LT(drawn, 70 * 70);
    RgbImage image;
    ASSERT_TRUE(read_png_rgb(png, &image));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    // The camera looks at the origin, the middle of the square, so pixel (160, 100) must be
    // covered, while the corner at (0, 0) lies far outside it.
    const uint8_t* centre = &image.rgb[(100 * 320 + 160) * 3];
    EXPECT_EQ(centre[1], 40);  // a colour of the pages' palette
    const uint8_t* corner = &image.rgb[0];
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);

    // Later frames: the eye comes closer along its track and the square grows.
    r = run_program("lumo-inspect render " + dir + "/objects/square.3ds --scene-number 1 --frame 100 --png " + png);
    ASSERT_EQ(r.status, 0) << r.err;
    // At 12 units the side is 8 × 156 / 12 = 104 pixels, and the area grows by (20 / 12)², about
    // 2.8 times.
    EXPECT_GT(drawn_pixels(r.out), drawn * 2);
}

TEST(RenderInspect, BadArgumentsAreRefused) {
    EXPECT_EQ(run_program("lumo-inspect render").status, 2);
    EXPECT_EQ(run_program("lumo-inspect render x.3ds --scene-number 3 --frame 0 --png x.png").status, 2);
    // Well-formed arguments with a file that cannot be read give status 1; status 2 is kept for
    // the arguments themselves.
    EXPECT_EQ(run_program("lumo-inspect render /nonexistent.3ds --scene-number 1 --frame 0 --png x.png").status, 1);
    // Values outside the accepted set, trailing text after a number, and greeting numbers just
    // past either end.
    for (const char* bad : {"--hires 3", "--hires 0", "--hires 8", "--hires 2x", "--greeting 48", "--greeting -1"}) {
        ProgramResult r = run_program(std::string("lumo-inspect render x.3ds --scene-number 1 --frame 0 --png x.png ") + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("lumo-inspect render: "), std::string::npos) << bad << ": " << r.err;
    }
}

TEST(RenderInspect, AtHiresNThePictureIsNTimesLargerAndShowsTheSameFrame) {
    const std::string dir = make_data_set();
    // Frame 50 falls between the eye's two keys, so the interpolated position has to agree at each
    // size too.
    const std::string base = "lumo-inspect render " + dir + "/objects/square.3ds --scene-number 1 --frame 50 --png ";
    ProgramResult one = run_program(base + dir + "/one.png");
    ASSERT_EQ(one.status, 0) << one.err;
    RgbImage at_one;
    ASSERT_TRUE(read_png_rgb(dir + "/one.png", &at_one));
    for (const int n : {2, 4}) {
        const std::string png = dir + "/x" + std::to_string(n) + ".png";
        ProgramResult r = run_program(base + png + " --hires " + std::to_string(n));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"hires\": " + std::to_string(n) + ", \"width\": " + std::to_string(320 * n) +
                             ", \"height\": " + std::to_string(200 * n)),
                  std::string::npos)
            << r.out;
        RgbImage image;
        ASSERT_TRUE(read_png_rgb(png, &image));
        ASSERT_EQ(image.width, 320 * n);
        ASSERT_EQ(image.height, 200 * n);
        // The square N² times as large, at N times its place.
        EXPECT_NEAR(static_cast<double>(drawn_pixels(r.out)) / (n * n), drawn_pixels(one.out), drawn_pixels(one.out) * 0.05);
        int differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool lit_one = at_one.rgb[(y * 320 + x) * 3 + 1] != 0;
                // Samples near the middle of the n × n block that stands for pixel (x, y). At n =
                // 4, pixel (10, 5) is compared with column 42 of row 22.
                const bool lit_n = image.rgb[((y * n + n / 2) * 320 * n + x * n + n / 2) * 3 + 1] != 0;
                differ += lit_one != lit_n;
            }
        // 280 of the 64000 pixels may differ, which allows for edges that round differently at the
        // finer size but not for a shifted square.
        EXPECT_LT(differ, 4 * 70) << n << "x: only along the square's edges";
    }
}

TEST(RenderInspect, AGreetingsLineOverTheFrame) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string dir = make_temp_dir();
    const std::string base = "lumo-inspect render " + default_data_dir() + "/objects/scene2.3ds --scene-number 2 --frame 1300 --png ";
    for (const int n : {1, 4}) {
        const std::string plain = dir + "/plain.png", text = dir + "/text.png";
        const std::string hires = " --hires " + std::to_string(n);
        // The same frame without the text is the reference, so any difference between the two
        // pictures comes from the greeting.
        ASSERT_EQ(run_program(base + plain + hires).status, 0);
        ProgramResult r = run_program(base + text + hires + " --greeting 0");  // "GReeTS"
        ASSERT_EQ(r.status, 0) << r.err;
        RgbImage a, b;
        ASSERT_TRUE(read_png_rgb(plain, &a));
        ASSERT_TRUE(read_png_rgb(text, &b));
        // The line changes only its rows (88..111 at 1×) and columns (88..231), n times further out.
        int changed = 0;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const size_t i = (static_cast<size_t>(y) * b.width + x) * 3;
                if (a.rgb[i] == b.rgb[i] && a.rgb[i + 1] == b.rgb[i + 1] && a.rgb[i + 2] == b.rgb[i + 2]) continue;
                ++changed;
                ASSERT_TRUE(y >= 88 * n && y < 112 * n && x >= 88 * n && x < 232 * n) << x << "," << y << " at " << n;
            }
        // Without this lower bound a greeting that drew nothing would pass. The allowed box holds
        // 144 × 24 = 3456 pixels at 1×.
        EXPECT_GT(changed, 1000 * n * n) << n;
    }
}

TEST(RenderInspect, DefaultScenesGiveTheSamePictureTwice) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string data = default_data_dir();
    const std::string scenes[2] = {data + "/objects/pot.3ds", data + "/objects/scene2.3ds"};
    const std::string dir = make_temp_dir();
    for (int n = 1; n <= 2; ++n) {
        const std::string base = "lumo-inspect render " + scenes[n - 1] + " --scene-number " + std::to_string(n) +
                                 " --frame 200 --png " + dir + "/s" + std::to_string(n);
        ProgramResult a = run_program(base + "a.png");
        ProgramResult b = run_program(base + "b.png");
        ASSERT_EQ(a.status, 0) << a.err;
        // More than half of the 320 × 200 picture must be drawn, so two equal but nearly empty
        // frames do not pass.
        EXPECT_GT(drawn_pixels(a.out), 32000) << "scene " << n;
        RgbImage ia, ib;
        ASSERT_TRUE(read_png_rgb(dir + "/s" + std::to_string(n) + "a.png", &ia));
        ASSERT_TRUE(read_png_rgb(dir + "/s" + std::to_string(n) + "b.png", &ib));
        EXPECT_EQ(ia.rgb, ib.rgb) << "scene " << n;
    }
}

}  // namespace
