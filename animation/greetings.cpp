// Greetings text.
//
// A line is drawn with the 8×8 font straight into the back buffer at one-dimensional offsets:
// a line wider than the screen runs over onto the neighbouring rows instead of being clipped.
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

void draw_text_line(int32_t y, int32_t line, uint8_t scale, uint8_t colour) {
    if (line < 0 || line >= GREETINGS_LINES) return;
    const char* text = greetings[line];
    const int32_t n = text_length(text);
    const int32_t w = n * scale * 8;
    const int32_t x0 = 160 - w / 2;
    const int32_t size = 8 * scale;
    for (int32_t i = 0; text[i] != 0; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        for (int32_t j = 0; j < size; ++j) {
            const uint8_t g = font_glyphs[c * 8 + j / scale];
            const int64_t row_start = (int64_t{y} + j) * SCREEN_W + x0 + i * size;
            for (int32_t k = 0; k < size; ++k) {
                if (!(g >> (7 - k / scale) & 1)) continue;
                const int64_t offset = row_start + k;
                // Drawn without clipping, but only inside the buffer.
                if (offset >= 0 && offset < SCREEN_BYTES) back_buffer[offset] = colour;
            }
        }
    }
}
