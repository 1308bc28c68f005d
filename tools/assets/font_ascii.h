// The hand-drawn part of the font: printable ASCII, codes 32 to 126, eight rows of seven
// columns each ('#' ink, '.' empty); the eighth column is the spacing between characters.
#pragma once

extern const char* const font_ascii_rows[95][8];
