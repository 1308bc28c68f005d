// The lens window over the 640x480 logo: a 256x256 window of final_picture redrawn on the screen
// through a circular magnifying lens of radius 100 around the window's centre.
#pragma once

#include <cstdint>

constexpr int32_t LENS_SIZE = 256;
constexpr int32_t LENS_CENTRE = 128;
constexpr double LENS_RADIUS = 100.0;
// The last top-left position at which the window still lies inside the 640x480 frame.
constexpr int32_t LENS_MAX_X = 640 - LENS_SIZE;
constexpr int32_t LENS_MAX_Y = 480 - LENS_SIZE;

// Window column and row whose picture pixel is shown at window pixel j × 256 + i.
extern int32_t lens_src_x[LENS_SIZE * LENS_SIZE];
extern int32_t lens_src_y[LENS_SIZE * LENS_SIZE];
extern int32_t row_times_256[LENS_SIZE];

// Fills the lens tables and rewrites row_offset for rows of 640 bytes.
void build_lens_tables();
// Draws the window with its top-left pixel at (lens_x, lens_y) on frame_buffer. A position
// outside 0..384 × 0..224 is clamped to the nearest one at which the window lies wholly inside
// the frame. The frame's rows are 640 bytes, as build_lens_tables leaves row_offset, and the
// lens is the one that build_lens_tables last worked out.
void draw_lens_window();

// For the show run again from its start: its tables, as a fresh process has them.
void reset_lens_state();
