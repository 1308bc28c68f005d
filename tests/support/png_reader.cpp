/*
 * Reads a PNG with libpng's simplified API, which needs a zeroed png_image with its version set.
 */
#include "support/png_reader.h"

#include <png.h>

#include <cstring>

bool read_png_rgb(const std::string& path, RgbImage* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    // The size depends on the format set above. The zero fill makes transparent pixels come out
    // black.
    image->rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}
