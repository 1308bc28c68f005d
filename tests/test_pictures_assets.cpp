// The default pictures, font, shade table and flare written by lumo-assets: read back by giflib
// and by the show's own loaders, the palettes the scenes need, and the same bytes on every run.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/gif.h"
#include "assets/textures.h"
#include "support/generated_data.h"
#include "support/test_machine.h"

namespace {

// Reads back the files of two generated texture folders and asserts on their contents. slurp
// decodes a GIF through giflib into a GifData, and the tests work on its pixel indices and 8-bit
// palette, with six and brightness reducing palette entries to the 6-bit scale. The font and shade
// table have no such decoder and are taken as raw bytes by read_all. texture() points into the
// first folder; the second serves just the byte-for-byte comparison. The last test must start the
// test machine on the first folder before it calls the loaders, whose results it reads from shared
// globals.
const GeneratedData& generated() { return generated_data(); }
std::string texture(const std::string& name) { return generated().first + "/textures/" + name; }

// A file that cannot be opened gives an empty vector and no error, so callers check the size or
// compare with data of a known length.
std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The defaults describe a failed read: ok stays false until giflib has decoded the whole file, and
// left and top stay -1 when there is no image.
struct GifData {
    bool ok = false;
    int width = 0, height = 0, image_count = 0, colour_count = 0, extension_blocks = 0;
    bool local_map = false, interlaced = false;
    int left = -1, top = -1;
    std::vector<uint8_t> pixels;
    // Three bytes per entry, so entry i starts at i * 3; the length is 768 when the global table
    // has 256 colours.
    std::vector<uint8_t> palette;  // 768 bytes, 8-bit
};

// Both a failed open and a failed decode come back as ok == false with the other fields at their
// defaults, so a test must assert ok before it indexes pixels or palette.
GifData slurp(const std::string& path) {
    GifData d;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) return d;
    if (DGifSlurp(gif) == GIF_OK) {
        d.ok = true;
        d.width = gif->SWidth;
        d.height = gif->SHeight;
        d.image_count = gif->ImageCount;
        // giflib keeps extensions that follow the last image here and those that precede an image
        // with that image, so the two counts are added to catch either kind.
        d.extension_blocks = gif->ExtensionBlockCount;
        if (gif->SColorMap) {
            d.colour_count = gif->SColorMap->ColorCount;
            for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
                d.palette.push_back(gif->SColorMap->Colors[i].Red);
                d.palette.push_back(gif->SColorMap->Colors[i].Green);
                d.palette.push_back(gif->SColorMap->Colors[i].Blue);
            }
        }
        if (gif->ImageCount >= 1) {
            const SavedImage& im = gif->SavedImages[0];
            d.extension_blocks += im.ExtensionBlockCount;
            d.local_map = im.ImageDesc.ColorMap != nullptr;
            d.interlaced = im.ImageDesc.Interlace;
            d.left = im.ImageDesc.Left;
            d.top = im.ImageDesc.Top;
            // RasterBits holds one palette index per byte, row after row. It is copied because
            // closing the file frees giflib's images and colour maps.
            d.pixels.assign(im.RasterBits, im.RasterBits + static_cast<size_t>(im.ImageDesc.Width) * im.ImageDesc.Height);
        }
    }
    DGifCloseFile(gif, &err);
    return d;
}

struct PictureCase {
    const char* name;
    int width, height;
};
// Four tests loop over this table, so a picture added here is also checked for format, palette
// use, repeatability and loading. The flare is exempt from the palette-use test.
const PictureCase kPictures[] = {
    {"lumo_s1.gif", 320, 200}, {"lumo_s2.gif", 320, 200}, {"lumo_s3.gif", 320, 200}, {"tarn.gif", 320, 200},
    {"vesk.gif", 320, 200},    {"orlo.gif", 320, 200},    {"mivo.gif", 320, 200},    {"lumo.gif", 320, 200},
    {"dudes.gif", 320, 200},   {"nuv.gif", 320, 200},     {"vel_log.gif", 320, 200}, {"scene.gif", 320, 200},
    {"sky.gif", 320, 200},     {"helix.gif", 320, 200},   {"selk.gif", 320, 200},    {"vel_lg.gif", 640, 480},
    {"flare.gif", 64, 64},
};

// 6-bit component k of palette entry i, as the show's decoder keeps it.
int six(const GifData& d, int i, int k) { return d.palette[i * 3 + k] >> 2; }
// The weights add up to 1, so 63, 63, 63 gives 1.0 and black gives 0.
double brightness(const GifData& d, int i) {
    return (0.299 * six(d, i, 0) + 0.587 * six(d, i, 1) + 0.114 * six(d, i, 2)) / 63.0;
}

TEST(PicturesAssets, EveryGifIsInTheSubsetTheShowReads) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.name);
        GifData d = slurp(texture(c.name));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.image_count, 1);
        EXPECT_EQ(d.colour_count, 256);
        EXPECT_EQ(d.extension_blocks, 0);
        EXPECT_FALSE(d.local_map);
        EXPECT_FALSE(d.interlaced);
        EXPECT_EQ(d.left, 0);
        EXPECT_EQ(d.top, 0);
        EXPECT_EQ(d.pixels.size(), static_cast<size_t>(c.width) * c.height);
        // the LZW minimum code size the show accepts (2..9) is byte 10 + 1 + 768 + 10 of the file
        std::vector<uint8_t> bytes = read_all(texture(c.name));
        // Makes offsets up to 13 + 768 + 10 = 791 valid before they are read: 13 bytes of header
        // and screen descriptor, 256 * 3 = 768 bytes of colour table, then the image.
        ASSERT_GT(bytes.size(), 13u + 768u + 10u);
        EXPECT_EQ(bytes[13 + 768], 0x2C);  // the image follows the colour table directly
        // The separator and nine descriptor bytes take offsets 781 to 790, which puts the code
        // size at 791.
        int min_code = bytes[13 + 768 + 10];
        EXPECT_GE(min_code, 2);
        EXPECT_LE(min_code, 9);
    }
}

TEST(PicturesAssets, PicturesUseMuchOfTheirPalette) {
    for (const PictureCase& c : kPictures) {
        // The flare may hold just index 0 and 240 to 255, at most 17 values, so it could not reach
        // the 100 asked for below.
        if (std::strcmp(c.name, "flare.gif") == 0) continue;
        SCOPED_TRACE(c.name);
        GifData d = slurp(texture(c.name));
        ASSERT_TRUE(d.ok);
        std::set<uint8_t> used(d.pixels.begin(), d.pixels.end());
        EXPECT_GE(used.size(), 100u);
    }
}

// The first scene has three pages and leaves the fourth pointer null, so loops must stop at count.
struct SceneCase {
    const char* pages[4];
    int count;
};
const SceneCase kScenes[] = {{{"lumo.gif", "dudes.gif", "nuv.gif"}, 3}, {{"scene.gif", "sky.gif", "helix.gif", "selk.gif"}, 4}};

TEST(PicturesAssets, PagesOfEachSceneShareOnePaletteWithBlackAtZero) {
    for (const SceneCase& s : kScenes) {
        GifData last = slurp(texture(s.pages[s.count - 1]));
        ASSERT_TRUE(last.ok);
        EXPECT_EQ(last.palette[0] | last.palette[1] | last.palette[2], 0);
        for (int i = 0; i < s.count; ++i) {
            SCOPED_TRACE(s.pages[i]);
            GifData d = slurp(texture(s.pages[i]));
            ASSERT_TRUE(d.ok);
            // Compares the full 8-bit palettes, which is stricter than the 6-bit comparison used
            // for the flare ramp.
            EXPECT_EQ(d.palette, last.palette);
        }
    }
}

TEST(PicturesAssets, GreetingsColourOfSceneTwoIsBright) {
    GifData selk = slurp(texture("selk.gif"));
    ASSERT_TRUE(selk.ok);
    EXPECT_GE(brightness(selk, 1), 0.85);
    // Brightness alone would admit a strong tint: 63, 63, 0 scores 0.886 and passes 0.85, but its
    // third component fails here.
    for (int k = 0; k < 3; ++k) EXPECT_GE(six(selk, 1, k), 48);
}

TEST(PicturesAssets, FlareRampIsTheSameInBothScenesAndTheFlareUsesOnlyIt) {
    GifData nuv = slurp(texture("nuv.gif")), selk = slurp(texture("selk.gif")), flare = slurp(texture("flare.gif"));
    ASSERT_TRUE(nuv.ok && selk.ok && flare.ok);
    for (int i = 240; i < 256; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(six(nuv, i, k), six(selk, i, k)) << "entry " << i;
    // deep amber rising to white
    for (int i = 241; i < 256; ++i) EXPECT_GT(brightness(selk, i), brightness(selk, i - 1)) << "entry " << i;
    // The largest possible sum is 3 * 63 = 189, so the top entry may fall short of pure white by
    // three steps in total.
    EXPECT_GE(six(selk, 255, 0) + six(selk, 255, 1) + six(selk, 255, 2), 186);
    EXPECT_GT(six(selk, 244, 0), six(selk, 244, 2) + 20);  // amber: red well above blue
    int lit = 0;
    for (uint8_t p : flare.pixels) {
        EXPECT_TRUE(p == 0 || p >= 240);
        lit += p != 0;
    }
    EXPECT_GT(lit, 400);
    // Rows are 64 pixels wide, so these are top left, top right, bottom left (4032) and bottom
    // right (4095).
    for (int corner : {0, 63, 64 * 63, 64 * 64 - 1}) EXPECT_EQ(flare.pixels[corner], 0);
    EXPECT_EQ(flare.pixels[32 * 64 + 32], 255);  // white in the middle
}

TEST(PicturesAssets, ShadeTableRunsFromBlackThroughTheColourToNearWhite) {
    std::vector<uint8_t> table = read_all(texture("tbl1.bin"));
    // 256 colours with 64 shades each: the row of colour c starts at c * 64, and each byte is an
    // index into the logo's palette.
    ASSERT_EQ(table.size(), 16384u);
    GifData logo = slurp(texture("vel_log.gif"));
    ASSERT_TRUE(logo.ok);
    std::set<uint8_t> used(logo.pixels.begin(), logo.pixels.end());
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // The check is on the colour found, not on the index, so a black entry elsewhere than 0 is
        // accepted too.
        int black = table[c * 64];
        EXPECT_EQ(six(logo, black, 0) + six(logo, black, 1) + six(logo, black, 2), 0);
        EXPECT_GE(brightness(logo, table[c * 64 + 63]), 0.8);
        EXPECT_LE(brightness(logo, table[c * 64 + 16]), brightness(logo, table[c * 64 + 48]) + 1e-9);
        // The middle shade is compared just for colours that occur in the logo's pixels.
        if (used.count(static_cast<uint8_t>(c))) {
            int mid = table[c * 64 + 32];
            int d = 0;
            for (int k = 0; k < 3; ++k) d += std::abs(six(logo, mid, k) - six(logo, c, k));
            // The sum of three 6-bit differences: two steps off in each component is the limit
            // when they are equal.
            EXPECT_LE(d, 6);  // the colour itself, or its nearest neighbour
        }
    }
}

TEST(PicturesAssets, FontHasLegibleDistinctPrintableGlyphs) {
    std::vector<uint8_t> font = read_all(texture("bios.fnt"));
    ASSERT_EQ(font.size(), 2048u);
    // Eight bytes per character, one per row, so 'A' (65) occupies bytes 520 to 527.
    auto glyph = [&](int c) { return std::vector<uint8_t>(font.begin() + c * 8, font.begin() + c * 8 + 8); };
    EXPECT_EQ(glyph(' '), std::vector<uint8_t>(8, 0));
    std::set<std::vector<uint8_t>> seen;
    for (int c = 33; c < 127; ++c) {
        SCOPED_TRACE(static_cast<char>(c));
        std::vector<uint8_t> g = glyph(c);
        int ink = 0;
        for (uint8_t row : g) ink += __builtin_popcount(row);
        EXPECT_GE(ink, 3);
        // insert reports false when an equal glyph is already in the set, which names the later of
        // the two.
        EXPECT_TRUE(seen.insert(g).second) << "glyph repeats another";
    }
    // the eighth column is left for the spacing between letters
    for (int c = 33; c < 127; ++c)
        for (int row = 0; row < 8; ++row) EXPECT_EQ(font[c * 8 + row] & 1, 0) << static_cast<char>(c);
}

TEST(PicturesAssets, TwoRunsWriteTheSameBytes) {
    const char* files[] = {"bios.fnt", "tbl1.bin"};
    std::vector<std::string> names(std::begin(files), std::end(files));
    for (const PictureCase& c : kPictures) names.push_back(c.name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> a = read_all(generated().first + "/textures/" + name);
        std::vector<uint8_t> b = read_all(generated().second + "/textures/" + name);
        // Two missing files would both read as empty and compare equal, so emptiness is ruled out
        // first.
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b);
    }
}

// The show's own loaders read the same pictures, palettes, table and font as giflib and the files.
TEST(PicturesAssets, ShowLoadersReadWhatGiflibReads) {
    start_test_machine(generated().first.c_str());
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.name);
        GifData d = slurp(texture(c.name));
        ASSERT_TRUE(d.ok);
        // The filler makes pixels that the loader leaves unwritten show up as differences from
        // giflib's result.
        std::vector<uint8_t> dest(static_cast<size_t>(c.width) * c.height, 0xEE);
        std::string dos_path = std::string("textures\\") + c.name;
        ASSERT_EQ(load_picture(dos_path.c_str(), dest.data(), dest.size(), 0), 1);
        EXPECT_TRUE(dest == d.pixels);
        // giflib gives 8-bit components and the show's palette has 6-bit ones, so 255 must appear
        // as 63. The check sits inside the loop because picture_palette is shared by successive
        // loads.
        for (int i = 0; i < 768; ++i) ASSERT_EQ(picture_palette[i], d.palette[i] >> 2) << "palette byte " << i;
    }
    load_shade_table();
    EXPECT_EQ(std::vector<uint8_t>(shade_table, shade_table + 16384), read_all(texture("tbl1.bin")));
    load_font();
    EXPECT_EQ(std::vector<uint8_t>(font_glyphs, font_glyphs + 2048), read_all(texture("bios.fnt")));
}

}  // namespace
