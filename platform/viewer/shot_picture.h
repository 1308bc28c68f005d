// A screenshot as people see it (--shot-at, F12): the picture at its own size, with the shape of
// its pixels on a 4:3 screen written into the PNG (pHYs), so that a viewer shows it at 4:3; or,
// with --shot-scale N, drawn at N times its width at 4:3 with square pixels by the window's
// scaling modes (picture_scale.h).
#pragma once

#include <cstdint>

#include "platform/viewer/picture_scale.h"

// The size of a screenshot at N× (--shot-scale N): N times the picture's width across, and three
// quarters of that down, so that it is 4:3 with square pixels (960×720 for N = 3 from 320×200,
// 1920×1440 from 640×480).
void shot_scaled_size(int width, int n, int* out_w, int* out_h);

// The screenshot `path` of an RGB picture (width × height × 3): at its own size with its pixel
// shape in the PNG (scale 0), or at `scale`× (shot_scaled_size) by `mode`, with square pixels.
// Whole or not at all; false with errno saying why not.
bool write_shot_png(const char* path, const uint8_t* rgb, int width, int height, int scale, PictureScale mode);
