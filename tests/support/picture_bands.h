// How large each source pixel of a scaled picture came out, read from the scaled pixels alone.
// The source is a pattern of lines (rows, or columns) on a blue of 64 everywhere, which marks the
// picture against black: red on the odd lines, green on the lines 2 and 3 of every four. A scaled
// pixel's red then says how much of it comes from odd lines, its green from which pair of
// neighbours: walking along a column (or a row) of the scaled picture, each pixel is a place
// between two neighbouring source lines, in order, and a source line's band is the sum of its
// weights over the pixels (its size in output pixels, a mixed pixel counted by its share).
#pragma once

#include <cstdint>
#include <vector>

#include "support/png_reader.h"

// The pattern, width × height RGB, of rows or of columns.
enum class Lines { ROWS, COLUMNS };
std::vector<uint8_t> band_pattern(int width, int height, Lines lines);

struct Bands {
    bool walked = false;        // every pixel was a place between two neighbours, in order
    std::vector<double> sizes;  // each source line's band, in output pixels
    int longest_mix = 0;        // the most pixels in a row that mix two lines
    bool whole = true;          // no pixel mixes two lines
    // The largest difference between two bands, the first and last line left out (where the
    // edge clamps), and the smallest and largest band of those.
    double spread = 0, smallest = 0, largest = 0;
};

// From the shares of each output pixel (0..1) that come from odd lines and from lines 2 and 3 of
// every four, in order along one axis.
Bands walk_bands(const std::vector<double>& odd_share, const std::vector<double>& pair_share, int source_lines);
// The bands of the pattern's lines in the rectangle (x, y, w, h) of the image: of rows along the
// column through its middle, of columns along the row through its middle.
Bands pattern_bands(const RgbImage& image, int x, int y, int w, int h, Lines lines, int source_lines);

// The rectangle of the image that holds the pattern (blue above 24), and whether everything
// outside it is black.
struct Found {
    int x = 0, y = 0, w = 0, h = 0;
    bool black_around = false;
};
Found find_pattern(const RgbImage& image);
