// Picture pages, the shade table and the font.
#pragma once

#include <cstdint>

extern uint8_t shade_table[16384];
extern uint8_t font_glyphs[2048];

int load_picture_page(uint8_t page, const char* path);
void load_shade_table();
void load_font();
