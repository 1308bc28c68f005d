// Host service: PNG files, through libpng natively (platform/native/png.cpp); in a browser the
// page takes the pixels and makes the PNG itself (platform/web/png.cpp). The screenshots of
// --shot-at and F12 and the tools write their pictures here.
#pragma once

#include <cstdint>

#include "platform/viewer/picture_scale.h"

// An RGB picture (width × height × 3 bytes) as the file `path`, whole or not at all (written
// under a temporary name first); false with errno saying why not. `shape` is the shape of a pixel
// as the PNG tells it to a viewer (its pHYs chunk): 5:6 for the 320×200 screen shown at 4:3, 1:1
// for square pixels; 0:0 says nothing of it.
bool write_png_rgb(const char* path, const uint8_t* rgb, int width, int height, PixelShape shape = {});
