// Triangle filler and light sprite: the two fill routines of the 3D scenes.
#pragma once

#include <cstdint>

#include "render/frame_buffers.h"

// The triangle parameter block: three screen corners, the page to sample and the corners'
// texel coordinates in that page. The face renderer fills it; the filler only reads it.
struct RasterTri {
    int32_t x0, y0;
    int32_t x1, y1;
    int32_t x2, y2;
    const uint8_t* texture;
    int32_t tu0, tv0;
    int32_t tu1, tv1;
    int32_t tu2, tv2;
};

extern RasterTri raster_tri;

// The light sprite: 64×64 palette indices, row-major, 0 = transparent.
extern uint8_t flare_texture[64 * 64];

// One row of a triangle: `count` pixels from column `first` of row `row`, the texel coordinates
// of the first pixel in u and v and their steps from pixel to pixel, all 16.16 fixed point.
struct RasterSpan {
    int32_t row, first, count;
    uint32_t u, v, du, dv;
};

// The spans of the triangle in raster_tri within the raster (raster_width × raster_height), from
// its top row down: the filler's scratch, at most one a row.
extern RasterSpan raster_spans[RASTER_MAX_H];
extern int32_t raster_span_count;
void find_raster_spans();

// Fills the triangle of raster_tri into raster_target (rows of raster_width bytes) with
// affine-mapped texels from a 320-wide page, clipped to the raster. Coordinates and their
// differences must fit in 16 bits signed, the screen's at 320×200 (at N×, divided by N); a block
// that has one outside that range is refused and draws nothing.
// Each texel is read just before its pixel is written.
void fill_textured_triangle();

// Draws flare_texture scaled onto columns x0..x1-1 and rows y0..y1-1 of the back buffer,
// skipping texels of colour 0, clipped to the raster.
void draw_light_sprite(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Puts "textures\\flare.gif" (a 64×64 picture in the scene's palette) into flare_texture,
// or leaves the sprite all zero when there is no such picture. The display is not touched.
void load_flare_texture();

// For the show run again from its start: the triangle, its spans and the flare, as a fresh process has them.
void reset_triangle_filler_state();
