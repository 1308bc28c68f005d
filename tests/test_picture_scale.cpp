// The three scaling modes: where a picture goes in an area (the fits, against a search over whole
// factors), and the processor's drawing of them, read back by the size of every source pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/viewer/picture_scale.h"
#include "support/picture_bands.h"

namespace {

struct Size {
    int w, h;
};
const Size PICTURES[] = {{320, 200}, {640, 480}, {640, 400}, {1280, 800}};
const Size AREAS[] = {{960, 720}, {640, 480}, {1280, 720}, {1920, 1080}, {1920, 1200}, {800, 600},
                      {1600, 1200}, {3840, 2160}, {1000, 1000}, {333, 777}, {100, 60}};

std::string name_of(PictureScale mode, Size p, Size a) {
    return std::string(picture_scale_name(mode)) + " " + std::to_string(p.w) + "x" + std::to_string(p.h) + " in " +
           std::to_string(a.w) + "x" + std::to_string(a.h);
}

TEST(PictureScale, ModesByName) {
    for (PictureScale mode : {PictureScale::SHARP, PictureScale::INTEGER, PictureScale::NEAREST}) {
        PictureScale back;
        ASSERT_TRUE(picture_scale_named(picture_scale_name(mode), &back));
        EXPECT_EQ(back, mode);
    }
    PictureScale mode;
    for (const char* wrong : {"", "Sharp", "linear", "integer ", "x"}) EXPECT_FALSE(picture_scale_named(wrong, &mode)) << wrong;
}

// Sharp and nearest fill the largest 4:3 rectangle of the area, centred; sharp's prescale is
// the largest whole factor that fits in each direction.
TEST(PictureScale, SharpAndNearestFillTheLargest4By3) {
    for (Size p : PICTURES)
        for (Size a : AREAS)
            for (PictureScale mode : {PictureScale::SHARP, PictureScale::NEAREST}) {
                SCOPED_TRACE(name_of(mode, p, a));
                const PictureFit f = picture_fit(mode, p.w, p.h, a.w, a.h);
                EXPECT_TRUE(f.width == a.w || f.height == a.h);
                EXPECT_LE(f.width, a.w);
                EXPECT_LE(f.height, a.h);
                EXPECT_LE(std::abs(f.width * 3 - f.height * 4), 4);  // 4:3 to the pixel
                EXPECT_EQ(f.x, (a.w - f.width) / 2);
                EXPECT_EQ(f.y, (a.h - f.height) / 2);
                EXPECT_EQ(f.smooth, mode == PictureScale::SHARP);
                if (mode == PictureScale::NEAREST) {
                    EXPECT_EQ(f.prescale_x, 1);
                    EXPECT_EQ(f.prescale_y, 1);
                    continue;
                }
                for (auto [k, source, room] : {std::tuple{f.prescale_x, p.w, f.width}, {f.prescale_y, p.h, f.height}}) {
                    EXPECT_GE(k, 1);
                    if (k > 1) {
                        EXPECT_LE(k * source, room);
                    }
                    EXPECT_GT((k + 1) * source, room);
                }
            }
}

// Integer: whole multiples across and down, the largest at 4:3 if any 4:3 pair of whole factors
// fits, else the largest with square pixels; centred. Where not even the picture fits, as sharp.
TEST(PictureScale, IntegerIsTheLargestWholeMultiple) {
    for (Size p : PICTURES)
        for (Size a : AREAS) {
            SCOPED_TRACE(name_of(PictureScale::INTEGER, p, a));
            const PictureFit f = picture_fit(PictureScale::INTEGER, p.w, p.h, a.w, a.h);
            // The search: the largest pair of whole factors that fits and shows the picture at
            // 4:3 (kx·w : ky·h = 4 : 3), by the height it gives.
            int best_kx = 0, best_ky = 0;
            for (int ky = 1; ky * p.h <= a.h; ++ky)
                for (int kx = 1; kx * p.w <= a.w; ++kx)
                    if (kx * p.w * 3 == ky * p.h * 4 && ky > best_ky) best_kx = kx, best_ky = ky;
            const int square = std::min(a.w / p.w, a.h / p.h);
            if (best_ky) {
                EXPECT_EQ(f.width, best_kx * p.w);
                EXPECT_EQ(f.height, best_ky * p.h);
            } else if (square >= 1) {
                EXPECT_EQ(f.width, square * p.w);
                EXPECT_EQ(f.height, square * p.h);
            } else {
                const PictureFit sharp = picture_fit(PictureScale::SHARP, p.w, p.h, a.w, a.h);
                EXPECT_EQ(f.width, sharp.width);
                EXPECT_EQ(f.height, sharp.height);
                EXPECT_TRUE(f.smooth);
                continue;
            }
            EXPECT_FALSE(f.smooth);
            EXPECT_EQ(f.x, (a.w - f.width) / 2);
            EXPECT_EQ(f.y, (a.h - f.height) / 2);
        }
}

// The cases a viewer meets first.
TEST(PictureScale, TheWindowsFirstSizes) {
    struct Case {
        PictureScale mode;
        Size picture, area;
        PictureFit fit;
    };
    auto fit = [](int x, int y, int w, int h, int kx, int ky, bool smooth) {
        PictureFit f;
        f.x = x, f.y = y, f.width = w, f.height = h, f.prescale_x = kx, f.prescale_y = ky, f.smooth = smooth;
        return f;
    };
    const Case cases[] = {
        {PictureScale::SHARP, {320, 200}, {960, 720}, fit(0, 0, 960, 720, 3, 3, true)},
        {PictureScale::SHARP, {640, 480}, {960, 720}, fit(0, 0, 960, 720, 1, 1, true)},
        {PictureScale::SHARP, {320, 200}, {1920, 1080}, fit(240, 0, 1440, 1080, 4, 5, true)},
        {PictureScale::INTEGER, {320, 200}, {960, 720}, fit(0, 60, 960, 600, 1, 1, false)},
        {PictureScale::INTEGER, {320, 200}, {1920, 1200}, fit(160, 0, 1600, 1200, 1, 1, false)},
        {PictureScale::INTEGER, {640, 480}, {960, 720}, fit(160, 120, 640, 480, 1, 1, false)},
        {PictureScale::NEAREST, {320, 200}, {1280, 720}, fit(160, 0, 960, 720, 1, 1, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name_of(c.mode, c.picture, c.area));
        const PictureFit f = picture_fit(c.mode, c.picture.w, c.picture.h, c.area.w, c.area.h);
        EXPECT_EQ(f.x, c.fit.x);
        EXPECT_EQ(f.y, c.fit.y);
        EXPECT_EQ(f.width, c.fit.width);
        EXPECT_EQ(f.height, c.fit.height);
        EXPECT_EQ(f.prescale_x, c.fit.prescale_x);
        EXPECT_EQ(f.prescale_y, c.fit.prescale_y);
        EXPECT_EQ(f.smooth, c.fit.smooth);
    }
}

RgbImage scaled(const PictureFit& fit, Size p, Lines lines) {
    const std::vector<uint8_t> pattern = band_pattern(p.w, p.h, lines);
    PictureScaler scaler;
    RgbImage image;
    image.width = fit.width;
    image.height = fit.height;
    image.rgb.resize(static_cast<size_t>(fit.width) * fit.height * 3);
    scale_picture_rgb(&scaler, fit, pattern.data(), p.w, p.h, image.rgb.data());
    return image;
}

// The drawing by the size of each source pixel: integer every one the same whole size; sharp
// every one the same size within half a pixel (bilinear alone, below a scale of 2, varies by up
// to 0.26 of a pixel; above it within 0.17), its edges mixed over at most two pixels where it is
// prescaled; nearest whole pixels, bands of the two whole sizes around the scale, a pixel apart.
TEST(PictureScale, EverySourcePixelsSize) {
    for (Size p : {Size{320, 200}, Size{640, 480}, Size{640, 400}})
        for (Size a : {Size{960, 720}, Size{1920, 1080}, Size{1280, 720}, Size{1000, 1000}, Size{1600, 1200}})
            for (PictureScale mode : {PictureScale::SHARP, PictureScale::INTEGER, PictureScale::NEAREST}) {
                SCOPED_TRACE(name_of(mode, p, a));
                const PictureFit fit = picture_fit(mode, p.w, p.h, a.w, a.h);
                if (fit.width < p.w || fit.height < p.h) continue;  // smaller: no bands to see
                for (Lines lines : {Lines::ROWS, Lines::COLUMNS}) {
                    const bool rows = lines == Lines::ROWS;
                    SCOPED_TRACE(rows ? "rows" : "columns");
                    const Bands b = pattern_bands(scaled(fit, p, lines), 0, 0, fit.width, fit.height, lines,
                                                  rows ? p.h : p.w);
                    ASSERT_TRUE(b.walked);
                    const double scale = rows ? double(fit.height) / p.h : double(fit.width) / p.w;
                    if (mode == PictureScale::INTEGER) {
                        EXPECT_TRUE(b.whole);
                        EXPECT_EQ(b.spread, 0);
                        EXPECT_EQ(b.smallest, scale);
                    } else if (mode == PictureScale::SHARP) {
                        EXPECT_LE(b.spread, 0.5) << b.smallest << " to " << b.largest;
                        EXPECT_NEAR((b.smallest + b.largest) / 2, scale, 0.2);
                        if ((rows ? fit.prescale_y : fit.prescale_x) >= 2) {
                            EXPECT_LE(b.longest_mix, 2);
                        }
                    } else {
                        EXPECT_TRUE(b.whole);
                        EXPECT_GE(b.smallest, std::floor(scale));
                        EXPECT_LE(b.largest, std::ceil(scale));
                    }
                }
            }
}

// A picture at its own size comes out as it went in, in every mode, in both forms of output.
TEST(PictureScale, AtItsOwnSizeThePictureItself) {
    std::vector<uint8_t> rgb(64 * 48 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
    for (PictureScale mode : {PictureScale::SHARP, PictureScale::INTEGER, PictureScale::NEAREST}) {
        SCOPED_TRACE(picture_scale_name(mode));
        const PictureFit fit = picture_fit(mode, 64, 48, 64, 48);
        ASSERT_EQ(fit.width, 64);
        ASSERT_EQ(fit.height, 48);
        PictureScaler scaler;
        std::vector<uint8_t> out(rgb.size());
        scale_picture_rgb(&scaler, fit, rgb.data(), 64, 48, out.data());
        EXPECT_EQ(out, rgb);
        std::vector<uint32_t> words(64 * 48);
        scale_picture(&scaler, fit, rgb.data(), 64, 48, words.data(), 64);
        for (size_t i = 0; i < words.size(); ++i) {
            const uint32_t expected = 0xFF000000u | rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
            ASSERT_EQ(words[i], expected) << i;
        }
    }
}

// Both forms give the same colours, also for a picture and a fit that change between calls.
TEST(PictureScale, WordsAndBytesAgree) {
    PictureScaler words_scaler, bytes_scaler;
    for (auto [p, a] : {std::pair{Size{320, 200}, Size{1000, 700}}, {Size{640, 480}, Size{700, 500}},
                        {Size{320, 200}, Size{333, 250}}}) {
        std::vector<uint8_t> rgb(static_cast<size_t>(p.w) * p.h * 3);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        const PictureFit fit = picture_fit(PictureScale::SHARP, p.w, p.h, a.w, a.h);
        std::vector<uint8_t> bytes(static_cast<size_t>(fit.width) * fit.height * 3);
        std::vector<uint32_t> words(static_cast<size_t>(fit.width) * fit.height);
        scale_picture_rgb(&bytes_scaler, fit, rgb.data(), p.w, p.h, bytes.data());
        scale_picture(&words_scaler, fit, rgb.data(), p.w, p.h, words.data(), fit.width);
        for (size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(words[i], 0xFF000000u | bytes[i * 3] << 16 | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2]) << i;
    }
}

// A picture handed as palette indices and its colours is scaled as the same picture in RGB, in
// every mode, down (the finer frames into a small window) as well as up; the pitch of the indices'
// rows is their own.
TEST(PictureScale, IndicesAndRgbAgree) {
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | ((i * 2654435761u) >> 8 & 0xFFFFFFu);
    for (PictureScale mode : {PictureScale::SHARP, PictureScale::INTEGER, PictureScale::NEAREST})
        for (auto [p, a] : {std::pair{Size{320, 200}, Size{1000, 700}}, {Size{1280, 800}, Size{960, 720}},
                            {Size{640, 480}, Size{333, 250}}, {Size{3, 2}, Size{7, 5}}}) {
            SCOPED_TRACE(std::string(picture_scale_name(mode)) + " " + std::to_string(p.w) + " to " + std::to_string(a.w));
            const int pitch = p.w + 16;
            std::vector<uint8_t> indices(static_cast<size_t>(pitch) * p.h, 0xEE), rgb(static_cast<size_t>(p.w) * p.h * 3);
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    const uint8_t i = static_cast<uint8_t>(((y * p.w + x) * 40503u) >> 7);
                    indices[static_cast<size_t>(y) * pitch + x] = i;
                    uint8_t* c = &rgb[(static_cast<size_t>(y) * p.w + x) * 3];
                    c[0] = static_cast<uint8_t>(colours[i] >> 16);
                    c[1] = static_cast<uint8_t>(colours[i] >> 8);
                    c[2] = static_cast<uint8_t>(colours[i]);
                }
            const PictureFit fit = picture_fit(mode, p.w, p.h, a.w, a.h);
            std::vector<uint32_t> from_rgb(static_cast<size_t>(fit.width) * fit.height);
            std::vector<uint32_t> from_indices(from_rgb.size());
            PictureScaler rgb_scaler, index_scaler;
            scale_picture(&rgb_scaler, fit, rgb.data(), p.w, p.h, from_rgb.data(), fit.width);
            scale_indexed_picture(&index_scaler, fit, indices.data(), pitch, colours, p.w, p.h, from_indices.data(),
                                  fit.width);
            EXPECT_TRUE(from_rgb == from_indices);
        }
}

}  // namespace
