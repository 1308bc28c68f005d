// Greetings text.
//
// A line is drawn with the 8×8 font straight into the back buffer at one-dimensional offsets:
// a line wider than the screen runs over onto the neighbouring rows instead of being clipped.
// At hires_factor N it is drawn N times larger on the scenes' raster, the same place on the
// picture, with the corners of the font pixels' blocks rounded off as far as the font's own
// pixels say (see corner_bit): the same lettering, drawn finer.
#include "animation/greetings.h"

#include "assets/textures.h"
#include "render/frame_buffers.h"

const char greetings[GREETINGS_LINES][GREETINGS_RECORD] = {
    "GReeTS",
    "FLy",
    "To",
    // The free software the show stands on.
    "SDL",
    "OpenMPT",
    "libxmp",
    "giflib",
    "libpng",
    "zlib",
    "lib3ds",
    "GoogleTest",
    "CMake",
    "Ninja",
    "GCC",
    "LLVM",
    "GNU",
    "Linux",
    "Debian",
    "Mesa",
    "Git",
    "Vim",
    "Emacs",
    "Valgrind",
    "Python",
    "Wine",
    // The people who keep old machines and formats alive.
    "FreeDOS",
    "DOSBox",
    "DJGPP",
    "Open Watcom",
    "86Box",
    "QEMU",
    "ScummVM",
    "MAME",
    "MilkyTracker",
    "SchismTracker",
    "ModArchive",
    "Demozoo",
    "Pouet",
    "Scene.org",
    "Archive.org",
    "FFmpeg",
    "Xiph.org",
    "GIMP",
    "ImageMagick",
    "Blender",
    "Wikipedia",
    "",
    "",
};

uint8_t text_length(const char* text) {
    uint8_t n = 0;
    for (const char* p = text; *p != 0; ++p) ++n;
    return n;
}

namespace {

// Bit (column x, row y) of the line's picture at one pixel a font pixel: its glyphs side by side,
// 0 outside them.
inline int font_bit(const char* text, int32_t n, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || y > 7 || x >= 8 * n) return 0;
    const uint8_t c = static_cast<uint8_t>(text[x / 8]);
    return font_glyphs[c * 8 + y] >> (7 - x % 8) & 1;
}

// The colour (1 set, 0 clear) of a font pixel's corner on the finer raster: that of the pixel
// itself unless its two neighbours beside that corner agree and each differs from the neighbour
// across from the other (the rule of the EPX magnifier), which rounds the steps of diagonals
// and corners instead of magnifying them.
inline int corner_bit(const char* text, int32_t n, int32_t x, int32_t y, int hx, int vy) {
    const int here = font_bit(text, n, x, y);
    const int h = font_bit(text, n, x + hx, y), v = font_bit(text, n, x, y + vy);
    const int h_across = font_bit(text, n, x - hx, y), v_across = font_bit(text, n, x, y - vy);
    return h == v && v != h_across && h != v_across ? v : here;
}

}  // namespace

void draw_text_line(int32_t y, int32_t line, uint8_t scale, uint8_t colour) {
    if (line < 0 || line >= GREETINGS_LINES) return;
    const char* text = greetings[line];
    const int32_t n = text_length(text);
    // At N× each font pixel is a block of N × scale pixels of the raster, the line centred on its
    // middle column, from row N × y.
    const int32_t block = scale * hires_factor;
    const int32_t size = 8 * block;
    const int32_t w = n * size;
    const int32_t x0 = SCREEN_CX * hires_factor - w / 2;
    const int32_t top = y * hires_factor;
    auto plot = [colour](int64_t offset) {
        // Drawn without clipping, but only inside the raster.
        if (offset >= 0 && offset < raster_bytes) back_buffer[offset] = colour;
    };
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t fy = 0; fy < 8; ++fy) {
            for (int32_t fx = 0; fx < 8; ++fx) {
                const int32_t x = i * 8 + fx;
                const int here = font_bit(text, n, x, fy);
                // Corners top-left, top-right, bottom-left, bottom-right; at N = 1 the block is
                // solid.
                int corner[4] = {here, here, here, here};
                if (hires_factor > 1)
                    for (int q = 0; q < 4; ++q) corner[q] = corner_bit(text, n, x, fy, q % 2 ? 1 : -1, q / 2 ? 1 : -1);
                if (!here && !corner[0] && !corner[1] && !corner[2] && !corner[3]) continue;
                const int64_t block_start = (int64_t{top} + fy * block) * raster_width + x0 + int64_t{x} * block;
                for (int32_t b = 0; b < block; ++b) {
                    const int64_t row_start = block_start + int64_t{b} * raster_width;
                    for (int32_t a = 0; a < block; ++a) {
                        // A corner reaches as far as the diagonal through the middles of the
                        // block's sides.
                        const bool right = 2 * a >= block, lower = 2 * b >= block;
                        const int32_t da = right ? block - 1 - a : a, db = lower ? block - 1 - b : b;
                        const int set = 2 * (da + db + 1) <= block ? corner[2 * lower + right] : here;
                        if (set) plot(row_start + a);
                    }
                }
            }
        }
    }
}
