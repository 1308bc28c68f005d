// How a picture of the show is brought to a size of the viewer's: the window's, and any other a
// picture is drawn at (a capture at a size of its own). Every picture is shown at 4:3, as on a
// CRT, whatever its own size: 320×200 and 640×400 with pixels taller than wide, 640×480 with
// square ones. The size is always the picture's own, never assumed.
//
// Three modes. `sharp` (the default): each source pixel repeated the largest whole number of
// times that fits in each direction (the prescale), then bilinear to the 4:3 area, so that every
// source pixel looks the same size and only the edges between them are blended. `integer`: the
// largest whole multiple of the picture that fits, at 4:3 when whole multiples allow it, else with
// square pixels, centred with black around. `nearest`: nearest neighbour to the 4:3 area (rows of
// unequal heights where the area is no whole multiple).
//
// picture_fit gives where the picture goes and how; scale_picture draws it by those rules on the
// processor (the window's drawing without a graphics card, and captures); a graphics card draws
// the same fit with its own sampling.
#pragma once

#include <cstdint>
#include <vector>

enum class PictureScale : uint8_t { SHARP, INTEGER, NEAREST };

// The shape of one pixel: `x` wide for `y` tall, in lowest terms (0:0: not known).
struct PixelShape {
    int x = 0, y = 0;
};
// The shape of a pixel of a width × height picture shown at 4:3 (5:6 for 320×200, 640×400 and
// 1280×800; 1:1 for 640×480).
PixelShape pixel_shape_at_4_3(int width, int height);

// "sharp", "integer" or "nearest"; false for any other name.
bool picture_scale_named(const char* name, PictureScale* out);
const char* picture_scale_name(PictureScale mode);

struct PictureFit {
    // Where the picture goes in the area, in the area's pixels; the rest of the area is black.
    int x = 0, y = 0, width = 0, height = 0;
    // The whole factors each source pixel is repeated by before the bilinear step (sharp).
    int prescale_x = 1, prescale_y = 1;
    // Bilinear from the prescaled picture to width × height (sharp); otherwise whole source
    // pixels (nearest neighbour, which in integer mode is an exact whole multiple).
    bool smooth = false;
};

// The largest 4:3 rectangle in the area, centred.
PictureFit picture_fit_4_3(int area_w, int area_h);
// The fit of a picture_w × picture_h picture in an area_w × area_h area. In integer mode an area
// too small for the picture itself takes the picture as sharp does.
PictureFit picture_fit(PictureScale mode, int picture_w, int picture_h, int area_w, int area_h);

// One output pixel along one axis: made of source pixels a and b, b weighing w/256.
struct ScaleTap {
    int a, b, w;
};
// The taps of one axis of a fit: `count` output pixels from `source` pixels, each repeated
// `prescale` times first and then sampled bilinearly at the output pixels' centres (`smooth`),
// or sampled at the centres as they are.
void picture_scale_taps(bool smooth, int prescale, int source, int count, std::vector<ScaleTap>* taps);

// What scale_picture keeps between calls (its tables, two scaled rows): nothing is allocated while
// the sizes stay the same.
struct PictureScaler {
    PictureFit fit;
    int source_w = 0, source_h = 0;
    std::vector<ScaleTap> across, down;
    std::vector<uint32_t> rows[2];
    std::vector<uint32_t> packed;  // a source row as words
    std::vector<int> across_a, across_b;  // each output pixel's two source pixels
    std::vector<uint32_t> left, right;  // the two pixels of each output pixel of a row
    std::vector<uint8_t> across_weights;  // each output pixel's weight of `right`, once a byte
    int row_of[2] = {-1, -1};
};

// Draws the picture (RGB, width × height × 3) by the fit into `out` (fit.width × fit.height
// pixels, rows `pitch` pixels apart), as XRGB8888 words (0xFFRRGGBB).
void scale_picture(PictureScaler* scaler, const PictureFit& fit, const uint8_t* rgb, int width, int height,
                   uint32_t* out, int pitch);
// The same from palette indices (width × height, rows `pitch` bytes apart) shown in `colours`
// (256 words 0xFFRRGGBB).
void scale_indexed_picture(PictureScaler* scaler, const PictureFit& fit, const uint8_t* indices, int pitch,
                           const uint32_t* colours, int width, int height, uint32_t* out, int out_pitch);
// The same as RGB bytes (fit.width × fit.height × 3).
void scale_picture_rgb(PictureScaler* scaler, const PictureFit& fit, const uint8_t* rgb, int width, int height,
                       uint8_t* out);
