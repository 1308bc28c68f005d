// The bump-lit logo effect between the scenes: the logo in aux_buffer is rippled and turned
// around the screen centre into the back buffer, and a moving spot of light, displaced by the
// picture's brightness gradient, is shaded through the shade table into effect_buffer, which is
// what the screen shows. Everything outside the spot is black.
#pragma once

#include <cstdint>

constexpr double LOGO_EFFECT_SECONDS = 21.4;
constexpr int32_t POLAR_RADII = 189;  // radii 0..188: the corner pixel is 188 from the centre

// Per screen pixel: byte 0 the distance from (160, 100), byte 1 the angle in 256ths of a turn.
extern uint8_t polar_map[64000][2];
// Offset (column + row × 320) of the picture point at radius × 256 + angle, folded back into the
// picture at its edges.
extern int32_t polar_source[POLAR_RADII * 256];
// Entry r = r × 256: the start of radius r in polar_source.
extern int32_t radius_row[POLAR_RADII];
// Radial displacement in pixels at amplitude × 256 + phase.
extern int32_t ripple_table[256 * 256];
// Brightness of each palette index, ((R + G + B) × 4) / 3 of display_palette.
extern uint8_t colour_brightness[256];

extern int32_t ripple_amplitude;  // row of ripple_table in use
extern int32_t ripple_phase;      // 0..255, falls by one per frame
extern int32_t logo_rotation;     // 0..255
extern float light_phase;
extern int32_t light_x, light_y;  // the spot's centre

// Cleared every frame, receives the lit spot, and is what is shown.
extern uint8_t effect_buffer[64000];

void prepare_logo_effect();
// Runs the effect for 21.4 seconds of ticks; only Esc ends it sooner.
void play_logo_effect();

// The angle of (dx, dy), clockwise on the screen from +x, in 256ths of a turn.
int polar_angle(float dx, float dy);
void build_polar_tables();
void build_ripple_table();
// Ripple strength and rotation from song_row: one full swing per 64 rows.
void music_swing();
// The picture in aux_buffer, rippled and turned, into back_buffer. The polar tables are read as
// build_polar_tables last left them; aux_buffer as it is at each call.
void warp_logo();
void light_logo();
// Missing neighbours of the brightness gradient (above row 0, below row 199, before the first
// and after the last pixel of the frame) are taken as the pixel itself. With SSE2 the light
// levels are worked out 16 columns at a time; without it (the web's build) this is
// shade_light_spot_plain.
void shade_light_spot();
// The same spot as it is defined, column by column and a pixel at a time.
void shade_light_spot_plain();

// For the show run again from its start: its tables, the logo's motion and the warp, as a fresh process has them.
void reset_logo_effect_state();
