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
