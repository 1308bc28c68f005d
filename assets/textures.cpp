// Picture pages, the shade table and the font.
#include "assets/textures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/asset_notes.h"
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

namespace {
// Reads up to `size` bytes of the file into `table` (the rest stays as it is) and names the file
// when it is missing, unreadable or short.
void read_table(const char* path, uint8_t* table, size_t size) {
    FILE* file = dos_fopen(path, "rb");
    if (!file) {
        note_asset(path, file_fault(errno), "read as zeros");
        return;
    }
    const size_t got = std::fread(table, 1, size, file);
    const int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    if (got == size) return;
    char reason[96];
    if (error)
        std::snprintf(reason, sizeof reason, "%s after %zu of %zu bytes", file_fault(error), got, size);
    else
        std::snprintf(reason, sizeof reason, "short (%zu of %zu bytes)", got, size);
    note_asset(path, reason, "the rest read as zeros");
}
}  // namespace

void load_shade_table() {
    std::memset(shade_table, 0, sizeof shade_table);
    read_table("textures\\tbl1.bin", shade_table, sizeof shade_table);
}

void load_font() {
    uint8_t staging[2048] = {};
    read_table("textures\\bios.fnt", staging, sizeof staging);
    for (int c = 0; c < 256; ++c)
        for (int row = 0; row < 8; ++row) font_glyphs[c * 8 + row] = staging[c * 8 + row];
}

void reset_textures_state() {
    std::memset(shade_table, 0, sizeof shade_table);
    std::memset(font_glyphs, 0, sizeof font_glyphs);
}
