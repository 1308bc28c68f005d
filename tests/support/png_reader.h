// Reads a PNG back as 8-bit RGB, for tests that look at screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width × height × 3
};

bool read_png_rgb(const std::string& path, RgbImage* image);

// The PNG's pHYs chunk: pixels per unit across and down (0 and 0 when it has none); false when
// the file cannot be read as a PNG.
bool read_png_pixels_per_unit(const std::string& path, unsigned* across, unsigned* down);

// Whether `frame` holds every pixel of `picture` whole, as the lossless recording stores it: its
// width a whole number k of times the picture's, and its rows, top to bottom, the picture's rows
// in order, each repeated at least once with each pixel repeated k times across. Else false with
// the first row that is not so in `why`.
bool frame_holds_picture(const RgbImage& frame, const RgbImage& picture, std::string* why);
