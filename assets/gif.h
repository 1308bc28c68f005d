// GIF decoder and the picture loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Palette of the last picture decoded (GIF or PCX): 256 entries of red, green, blue, 6 bits each.
extern uint8_t picture_palette[768];

// What the last load_picture did, for the tools and the tests: which decoder took the file and
// how many bytes of dest its output reached (0 when both decoders refused it).
constexpr int PICTURE_NONE = 0;
constexpr int PICTURE_GIF = 1;
constexpr int PICTURE_PCX = 2;
extern int last_picture_decoder;
extern size_t last_picture_pixels;
// The system's error (errno) of a failed open or read of the last picture, 0 if none; set by
// both decoders.
extern int picture_file_error;

// dest holds dest_size bytes (width × height); nothing is written past it. A file that the show
// cannot take whole (missing, unreadable, not a picture) is named once on stderr (asset_notes.h).
int load_picture(const char* path, uint8_t* dest, size_t dest_size, int set_dac);
// Returns 1 when the picture was decoded; 0 when the file can't be opened, is not a GIF, or its
// LZW minimum code size is outside 2..9. Decoding stops at the end code, at the end of the image
// data or of the file, or when dest is full.
int load_gif(const char* path, uint8_t* dest, size_t dest_size, int set_dac);
// The next code of the current code size from the image data, or -1 when the data has ended.
int read_code();
// Two single-byte reads, low byte first (a missing byte reads as 0).
int read_word(FILE* file);

// For the show run again from its start: the last picture and the decoder, as a fresh process has them.
void reset_gif_state();
