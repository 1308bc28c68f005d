#include "assets/textures.h"

#include "assets/gif.h"
#include "render/frame_buffers.h"

uint8_t shade_table[16384];
uint8_t font_glyphs[2048];

int load_picture_page(uint8_t page, const char* path) {
    if (page >= PICTURE_PAGES) return 0;
    return load_picture(path, picture_page_ptr[page], SCREEN_BYTES, 1);
}
// Not built yet.
void load_shade_table() {}
void load_font() {}
