// PCX decoder: the second decoder behind load_picture.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads a version-5 run-length PCX file, 8 bits in one plane (256-colour palette at the end of the
// file) or 1 bit in four planes (16-colour palette in the header), into dest, one byte per pixel;
// the palette goes to picture_palette. Returns 1 when the picture was decoded, 0 when the file
// can't be opened or its header is not one of those two forms. Nothing is written past
// dest + dest_size: a picture larger than the buffer is cut there.
int load_pcx(const char* path, uint8_t* dest, size_t dest_size, int set_dac);
// Size in bytes of the named file (0 if it can't be opened).
long file_size(const char* path);
