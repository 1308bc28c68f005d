// Picture pages, the shade table and the font.
#pragma once

#include <cstdint>

// 256 rows of 64 light levels: shade_table[c * 64 + l] is the colour drawn for colour c at
// light level l.
extern uint8_t shade_table[16384];
// 256 characters of 8 rows, top row first, bit 7 the leftmost pixel.
extern uint8_t font_glyphs[2048];

// Decodes a picture into picture page `page` (0..14) and writes its palette to the DAC.
int load_picture_page(uint8_t page, const char* path);
// Read "textures\\tbl1.bin" and "textures\\bios.fnt". A missing or short file leaves the rest of
// the table or the font zero, and is named once on stderr (asset_notes.h).
void load_shade_table();
void load_font();

// For the show run again from its start: the shade table and the font, as a fresh process has them.
void reset_textures_state();
