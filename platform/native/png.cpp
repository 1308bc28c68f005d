// PNG files through libpng, for the screenshots and the tools.
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host/png.h"
#include "platform/native/temporary_files.h"

namespace {
// libpng reports a failed write through its error handler; errno still says why.
void write_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warning_ignored(png_structp, png_const_charp) {}
}  // namespace

// The picture is written under a temporary name beside `path` and takes that name only when it
// is whole, so a full disk never leaves a partial or empty file there.
bool write_png_rgb(const char* path, const uint8_t* rgb, int width, int height, PixelShape shape) {
    const std::string temp = temporary_beside(path);
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    errno = 0;
    auto fail = [&] {
        int error = errno;
        std::fclose(f);
        ::unlink(temp.c_str());
        errno = error ? error : EIO;
        return false;
    };
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, write_failed, warning_ignored);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail();
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // pHYs holds pixels per unit on each axis: a pixel x wide and y tall has y across for x down.
    if (shape.x > 0 && shape.y > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(shape.y), static_cast<png_uint_32>(shape.x),
                     PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f) != 0 || std::ferror(f)) return fail();
    if (std::fclose(f) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    if (::rename(temp.c_str(), path) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}
