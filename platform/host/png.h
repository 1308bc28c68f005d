// Host service: PNG files, through libpng natively (platform/native/png.cpp); in a browser the
// page takes the pixels and makes the PNG itself (platform/web/png.cpp). The screenshots of
// --shot-at and F12 and the tools write their pictures here.
#pragma once

#include <cstdint>

// An RGB picture (width × height × 3 bytes) as the file `path`, whole or not at all (written
// under a temporary name first); false with errno saying why not.
bool write_png_rgb(const char* path, const uint8_t* rgb, int width, int height);
