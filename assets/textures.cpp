// Picture pages, the shade table and the font.
#include "assets/textures.h"

#include <cstdio>
#include <cstring>

#include "assets/gif.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"

// Fills the shared shade table and font from disk and passes pictures to load_picture for one of
// the picture pages. Each load overwrites what was there.
uint8_t shade_table[16384];
uint8_t font_glyphs[2048];

int load_picture_page(uint8_t page, const char* path) {
    if (page >= PICTURE_PAGES) return 0;
    return load_picture(path, picture_page_ptr[page], SCREEN_BYTES, 1);
}

void load_shade_table() {
    // Cleared before the open, so a failed reload leaves zeros and not the previous table.
    std::memset(shade_table, 0, sizeof shade_table);
    FILE* file = dos_fopen("textures\\tbl1.bin", "rb");
    if (!file) return;
    std::fread(shade_table, 1, sizeof shade_table, file);
    std::fclose(file);
}

void load_font() {
    // The zeros here stand in for bytes a short read doesn't deliver.
    uint8_t staging[2048] = {};
    FILE* file = dos_fopen("textures\\bios.fnt", "rb");
    if (file) {
        std::fread(staging, 1, sizeof staging, file);
        std::fclose(file);
    }
    for (int c = 0; c < 256; ++c)
        for (int row = 0; row < 8; ++row) font_glyphs[c * 8 + row] = staging[c * 8 + row];
}
