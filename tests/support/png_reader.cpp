/*
 * Reads PNG files through libpng and compares decoded pictures. The pixels come through libpng's
 * simplified interface, which converts to RGB by itself; the pixel density needs the classic one,
 * with its error jumps and explicit cleanup. The frame comparison works on pictures already in
 * memory and touches no file.
 */
#include "support/png_reader.h"

#include <png.h>

#include <cstdio>
#include <cstring>

bool read_png_rgb(const std::string& path, RgbImage* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // The format is chosen between the two read calls: PNG_IMAGE_SIZE depends on it, and the
    // second call converts the file's own format to it.
    png.format = PNG_FORMAT_RGB;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

bool read_png_pixels_per_unit(const std::string& path, unsigned* across, unsigned* down) {
    *across = *down = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // A libpng error jumps back here with a value other than 0, which skips the block and reaches
    // the cleanup with ok still false. A file without a pHYs chunk is no error.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &x, &y, &unit)) {
            *across = x;
            *down = y;
        }
        ok = true;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return ok;
}

bool frame_holds_picture(const RgbImage& frame, const RgbImage& picture, std::string* why) {
    // The test for a positive width comes first because the remainder would otherwise divide by
    // zero.
    if (picture.width <= 0 || frame.width % picture.width != 0 || frame.height < picture.height) {
        *why = "a " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " frame cannot hold a " +
               std::to_string(picture.width) + "x" + std::to_string(picture.height) + " picture whole";
        return false;
    }
    const int k = frame.width / picture.width;
    const size_t frame_row = static_cast<size_t>(frame.width) * 3, picture_row = static_cast<size_t>(picture.width) * 3;
    // Whether frame row y shows picture row r.
    auto shows = [&](int y, int r) {
        const uint8_t* f = frame.rgb.data() + y * frame_row;
        const uint8_t* p = picture.rgb.data() + r * picture_row;
        for (int x = 0; x < frame.width; ++x)
            if (std::memcmp(f + x * 3, p + (x / k) * 3, 3) != 0) return false;
        return true;
    };
    // Trying the next row first matters when picture rows are equal. For picture rows A A B and
    // frame rows A A A B, r goes 0, 1, 1, 2; staying on row 0 while it matched would leave B
    // facing the second A, and fail.
    int r = 0;
    for (int y = 0; y < frame.height; ++y) {
        // The next picture row where it can begin (equal rows may take each other's places), else
        // the same row again; the first frame row shows row 0.
        if (y > 0 && r + 1 < picture.height && shows(y, r + 1)) {
            ++r;
            continue;
        }
        if (shows(y, r)) continue;
        *why = "frame row " + std::to_string(y) + " is neither picture row " + std::to_string(r) +
               (r + 1 < picture.height ? " nor row " + std::to_string(r + 1) : std::string()) + " at " +
               std::to_string(k) + " times across";
        return false;
    }
    // Every frame row matched, but picture rows at the bottom may still not have appeared.
    if (r != picture.height - 1) {
        *why = "the frame ends at picture row " + std::to_string(r) + " of " + std::to_string(picture.height);
        return false;
    }
    return true;
}
