// Greetings text: the list shown over the second scene, one line at a time.
#pragma once

#include <cstdint>

constexpr int GREETINGS_LINES = 48;
constexpr int GREETINGS_RECORD = 20;

// Records 0..2 the heading words, 3..45 the names, 46 and 47 empty.
extern const char greetings[GREETINGS_LINES][GREETINGS_RECORD];

// The number of bytes before the terminating NUL, modulo 256.
uint8_t text_length(const char* text);

// Draws record `line` centred on column 160 of the back buffer with its top row at y, each
// font pixel a scale × scale block of `colour`. A line outside the table draws nothing, and
// no pixel lands outside the back buffer. At hires_factor N > 1 it is drawn on the scenes'
// raster at N × (160, y), each font pixel an (N × scale)-pixel block whose corners are rounded
// where the font's neighbouring pixels say (a diagonal step becomes a slope).
void draw_text_line(int32_t y, int32_t line, uint8_t scale, uint8_t colour);
