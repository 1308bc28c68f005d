// PNG output for the tools: an indexed picture through a 6-bit palette, or RGB.
#pragma once

#include <cstdint>

bool write_png_rgb(const char* path, const uint8_t* rgb, int width, int height);
// pixels: width × height palette indices; palette: 256 entries of 6-bit red, green, blue.
bool write_png_indexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette);
