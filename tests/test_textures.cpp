// Picture pages, the shade table and the font, read from a data directory made by the test.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assets/gif.h"
#include "assets/textures.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"
#include "support/test_machine.h"

namespace {

// The data directory of this program's machine: <dir>/textures/...
const std::string& data_dir() {
    // The lambda runs once, on the first call, so the tests in a process share one directory. A
    // file that one test writes is still there for the next, until it is overwritten or removed.
    static std::string dir = [] {
        std::string d = make_temp_dir();
        ::mkdir((d + "/textures").c_str(), 0755);
        return d;
    }();
    return dir;
}

// Each test calls this before any loader, because the loaders take paths relative to the data
// directory given to the machine here.
void start() {
    start_test_machine(data_dir().c_str());
    init_buffers();
}

// Opening truncates, so a short file fully replaces a longer one of the same name. The stream
// closes on return, which puts the bytes on disk before a loader reads them.
void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(data_dir() + "/textures/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void remove_file(const std::string& name) { std::remove((data_dir() + "/textures/" + name).c_str()); }

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
// run. The cast keeps the low 8 bits.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// A 320×200 GIF of a given pattern and a palette whose entry 1 is (4·seed, 8, 12) in 8 bits.
std::vector<uint8_t> write_page_gif(const std::string& name, uint8_t seed) {
    std::vector<uint8_t> pixels(64000);
    // Row plus column, times the seed, modulo 256: with seed 7, k = 321 is row 1, column 1 and
    // gives 14. Different seeds give different pages, so a picture in the wrong slot shows.
    for (int k = 0; k < 64000; ++k) pixels[k] = static_cast<uint8_t>((k / 320 + k % 320) * seed);
    std::vector<GifColorType> colors(256);
    for (int k = 0; k < 256; ++k)
        colors[k] = {static_cast<uint8_t>(k * seed), static_cast<uint8_t>(k + seed), static_cast<uint8_t>(255 - k)};
    std::string path = data_dir() + "/textures/" + name;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    EXPECT_NE(gif, nullptr);
    // A function that returns a value can't use ASSERT_NE, so the failure is recorded above and
    // the null handle is kept from the calls below.
    if (!gif) return pixels;
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(gif, 320, 200, 8, 0, map);
    // No local colour map is given, so the picture uses the global one from the screen descriptor.
    EGifPutImageDesc(gif, 0, 0, 320, 200, false, nullptr);
    for (int y = 0; y < 200; ++y) EGifPutLine(gif, pixels.data() + y * 320, 320);
    // Closing writes the GIF trailer and flushes the file, so it must come before any load. The
    // screen descriptor took its own copy of the map, which leaves this one to be freed here.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return pixels;
}

TEST(Textures, ShadeTableIsReadAsItStands) {
    start();
    std::vector<uint8_t> table = random_bytes(16384, 1);
    write_bytes("tbl1.bin", table);
    load_shade_table();
    EXPECT_EQ(std::memcmp(shade_table, table.data(), 16384), 0);
    // Entry [c × 64 + l].
    EXPECT_EQ(shade_table[200 * 64 + 63], table[200 * 64 + 63]);
}

TEST(Textures, FontGlyphsAreReadAsTheyStand) {
    start();
    std::vector<uint8_t> font = random_bytes(2048, 2);
    write_bytes("bios.fnt", font);
    load_font();
    // ASSERT stops at the first wrong row and prints its character and row, instead of reporting
    // up to 2048 failures.
    for (int c = 0; c < 256; ++c)
        for (int row = 0; row < 8; ++row) ASSERT_EQ(font_glyphs[c * 8 + row], font[c * 8 + row]) << c << " " << row;
}

TEST(Textures, MissingOrShortFilesLeaveTheRestZero) {
    start();
    struct Case {
        const char* file;
        size_t full;
        size_t length;  // SIZE_MAX: no file
        void (*load)();
        const uint8_t* table;
    };
    // For each loader: no file, an empty one, one cut partway and one a single byte short.
    const std::vector<Case> cases = {
        {"tbl1.bin", 16384, SIZE_MAX, load_shade_table, shade_table},
        {"tbl1.bin", 16384, 0, load_shade_table, shade_table},
        {"tbl1.bin", 16384, 1000, load_shade_table, shade_table},
        {"tbl1.bin", 16384, 16383, load_shade_table, shade_table},
        {"bios.fnt", 2048, SIZE_MAX, load_font, font_glyphs},
        {"bios.fnt", 2048, 0, load_font, font_glyphs},
        {"bios.fnt", 2048, 777, load_font, font_glyphs},
        {"bios.fnt", 2048, 2047, load_font, font_glyphs},
    };
    for (const Case& c : cases) {
        // First a whole file, so that a stale table would show.
        write_bytes(c.file, std::vector<uint8_t>(c.full, 0xEE));
        c.load();
        std::vector<uint8_t> part = random_bytes(c.length == SIZE_MAX ? 0 : c.length, 3);
        // With the low bit set no byte is zero, so a byte that was cleared instead of read can't
        // pass as a match.
        for (uint8_t& b : part) b |= 1;
        if (c.length == SIZE_MAX) {
            remove_file(c.file);
        } else {
            write_bytes(c.file, part);
        }
        c.load();
        EXPECT_TRUE(std::equal(part.begin(), part.end(), c.table)) << c.file << " " << c.length;
        // The tail starts where the file ended: one byte for length 16383, the whole table when
        // the file is empty or absent.
        EXPECT_TRUE(std::all_of(c.table + part.size(), c.table + c.full, [](uint8_t b) { return b == 0; }))
            << c.file << " " << c.length;
    }
}

TEST(Textures, PagesOfBothScenes) {
    start();
    // The pages outlive a single test, so they are cleared for the check of pages 4..14 at the
    // end.
    std::memset(picture_pages, 0, sizeof picture_pages);
    // The first scene's pages, then the second's: pages 0..2 are overwritten, 3 is filled, 4..14
    // are never touched.
    std::vector<uint8_t> lumo = write_page_gif("lumo.gif", 1), dudes = write_page_gif("dudes.gif", 2),
                         nuv = write_page_gif("nuv.gif", 3);
    EXPECT_EQ(load_picture_page(0, "textures\\lumo.gif"), 1);
    EXPECT_EQ(load_picture_page(1, "textures\\dudes.gif"), 1);
    // The file was written as nuv.gif, so this also needs the lookup to ignore case, besides
    // taking a backslash as the separator.
    EXPECT_EQ(load_picture_page(2, "textures\\NUV.GIF"), 1);
    EXPECT_EQ(std::memcmp(picture_page_ptr[0], lumo.data(), 64000), 0);
    EXPECT_EQ(std::memcmp(picture_page_ptr[1], dudes.data(), 64000), 0);
    EXPECT_EQ(std::memcmp(picture_page_ptr[2], nuv.data(), 64000), 0);
    // The DAC holds the last page's palette.
    EXPECT_EQ(machine_dac()[3], (1 * 3) >> 2);
    // 768 is 256 entries of 3 components. The palette must already be cut to 6 bits to equal the
    // DAC.
    EXPECT_EQ(std::memcmp(machine_dac(), picture_palette, 768), 0);

    std::vector<uint8_t> scene = write_page_gif("scene.gif", 4), sky = write_page_gif("sky.gif", 5),
                         helix = write_page_gif("helix.gif", 6), selk = write_page_gif("selk.gif", 7);
    load_picture_page(0, "textures\\scene.gif");
    load_picture_page(1, "textures\\sky.gif");
    load_picture_page(2, "textures\\helix.gif");
    load_picture_page(3, "textures\\selk.gif");
    // The same pages as through picture_page_ptr, now addressed by offset: page n starts at n ×
    // 64000.
    EXPECT_EQ(std::memcmp(picture_pages + 0 * 64000, scene.data(), 64000), 0);
    EXPECT_EQ(std::memcmp(picture_pages + 1 * 64000, sky.data(), 64000), 0);
    EXPECT_EQ(std::memcmp(picture_pages + 2 * 64000, helix.data(), 64000), 0);
    EXPECT_EQ(std::memcmp(picture_pages + 3 * 64000, selk.data(), 64000), 0);
    // Byte 3 is the red of entry 1, which equals the seed: 7 >> 2 = 1, where the first scene's
    // last page left 3 >> 2 = 0.
    EXPECT_EQ(machine_dac()[3], (1 * 7) >> 2);
    EXPECT_TRUE(std::all_of(picture_pages + 4 * 64000, picture_pages + 15 * 64000, [](uint8_t b) { return b == 0; }));

    // A page that neither decoder takes keeps what it held.
    EXPECT_EQ(load_picture_page(2, "textures\\missing.gif"), 0);
    EXPECT_EQ(std::memcmp(picture_pages + 2 * 64000, helix.data(), 64000), 0);
    // There is no page 15.
    EXPECT_EQ(load_picture_page(15, "textures\\lumo.gif"), 0);
    EXPECT_EQ(load_picture_page(255, "textures\\lumo.gif"), 0);
}

TEST(Textures, LargerPictureStopsAtTheEndOfItsPage) {
    start();
    std::memset(picture_pages, 0, sizeof picture_pages);
    std::vector<uint8_t> pixels(640 * 480);
    // Values run from 1 to 250, never 0, so a single pixel spilling into the cleared page 14 would
    // show.
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(1 + k % 250);
    std::vector<GifColorType> colors(256, GifColorType{10, 20, 30});
    std::string path = data_dir() + "/textures/big.gif";
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(gif, 640, 480, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, 640, 480, false, nullptr);
    for (int y = 0; y < 480; ++y) EGifPutLine(gif, pixels.data() + y * 640, 640);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);

    EXPECT_EQ(load_picture_page(13, "textures\\big.gif"), 1);
    EXPECT_EQ(last_picture_pixels, 64000u);
    // The page holds the first 64000 pixels in file order, which is 100 rows of 640. Rows are not
    // cropped to 320: page offset 320 holds source pixel 320, value 71.
    EXPECT_EQ(std::memcmp(picture_pages + 13 * 64000, pixels.data(), 64000), 0);
    EXPECT_TRUE(std::all_of(picture_pages + 14 * 64000, picture_pages + 15 * 64000, [](uint8_t b) { return b == 0; }));
    // Page 14 is the last one, ending where the buffer ends. It is loaded only after the check
    // above has needed it empty.
    EXPECT_EQ(load_picture_page(14, "textures\\big.gif"), 1);
    EXPECT_EQ(std::memcmp(picture_pages + 14 * 64000, pixels.data(), 64000), 0);
}

}  // namespace
