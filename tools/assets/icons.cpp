// The program's icon in the sizes of the hicolor icon theme, drawn once large from the logo and
// scaled down by the share of each large pixel that falls in a small one; PNG with alpha.
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/assets/generator.h"
#include "tools/assets/pictures_parts.h"

namespace {

// Renders the logo once at 1024 x 1024 and derives each PNG from that one master, so a small icon
// never inherits the rounding of a larger one. For each size, write_icons makes the folders from
// the outside in, averages the master down to a buffer of size * size * 4 bytes, and hands it to
// the PNG writer. The helpers that touch the disk print their own message and return false, which
// write_icons only passes on.
const int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256, 512};
const int MASTER_SIZE = 1024;

// RGBA bytes of the master scaled to size x size: colour weighted by coverage (premultiplied)
// over the area of each small pixel, then divided by it again.
std::vector<uint8_t> scaled(const IconPicture& master, int size) {
    const int M = master.rgb.w;
    // Not always whole: size 16 gives 64, but size 24 gives 42.67, so large pixels can straddle
    // two small ones.
    const double step = static_cast<double>(M) / size;
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    auto level = [](double v) { return static_cast<uint8_t>(art_clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double x0 = x * step, x1 = x0 + step, y0 = y * step, y1 = y0 + step;
            double r = 0, g = 0, b = 0, a = 0, area = 0;
            // The test against M keeps a rounded-up y1 in the last row from reading past the
            // master.
            for (int my = art_floor(y0); my < y1 && my < M; ++my) {
                const double wy = std::min<double>(my + 1, y1) - std::max<double>(my, y0);
                for (int mx = art_floor(x0); mx < x1 && mx < M; ++mx) {
                    // Overlap of the two pixels, 0 to 1. At size 24, small pixel 1 spans 42.67 to
                    // 85.33, so column 42 counts 0.33, column 43 counts 1 and column 85 counts
                    // 0.33.
                    const double w = wy * (std::min<double>(mx + 1, x1) - std::max<double>(mx, x0));
                    const Rgb& c = master.rgb.at(mx, my);
                    const double cover = master.alpha[static_cast<size_t>(my) * M + mx];
                    r += w * cover * art_clamp(c.r, 0.0, 1.0);
                    g += w * cover * art_clamp(c.g, 0.0, 1.0);
                    b += w * cover * art_clamp(c.b, 0.0, 1.0);
                    a += w * cover;
                    area += w;
                }
            }
            uint8_t* px = &out[(static_cast<size_t>(y) * size + x) * 4];
            // Dividing by a, not area, keeps edges from darkening: a half-covered red pixel stays
            // 255 red with alpha 128. Where nothing is covered, the test avoids 0 / 0 and gives
            // black.
            px[0] = level(a > 0 ? r / a : 0);
            px[1] = level(a > 0 ? g / a : 0);
            px[2] = level(a > 0 ? b / a : 0);
            px[3] = level(a / area);
        }
    return out;
}

bool write_rgba_png(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "lumo-assets: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so a failure in any later png call also runs
    // this cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "lumo-assets: %s: could not be written\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show up only now.
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "lumo-assets: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool make_dir(const std::string& dir) {
    // mkdir creates one level only, so callers must pass parents first; a folder left by an
    // earlier run counts as success.
    if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "lumo-assets: %s: %s\n", dir.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

bool write_icons(const std::string& out_dir, const std::string& name) {
    const IconPicture master = logo_icon(MASTER_SIZE);
    bool ok = make_dir(out_dir);
    for (int size : ICON_SIZES) {
        const std::string dir = out_dir + "/" + std::to_string(size) + "x" + std::to_string(size);
        // The && chain stops all work after the first failure, including the scaling; icons
        // already written stay.
        ok = ok && make_dir(dir) && make_dir(dir + "/apps") &&
             write_rgba_png(dir + "/apps/" + name + ".png", scaled(master, size), size);
    }
    return ok;
}
