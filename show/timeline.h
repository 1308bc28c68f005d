// The show's fixed sequence.
#pragma once

#include <cstdint>

#include "show/video_modes.h"

extern uint8_t title_pictures[4][64000];
extern uint8_t final_picture[307200];
extern VideoMode final_mode;
extern uint8_t* frame_buffer;
extern int32_t lens_angle;
extern int32_t lens_x, lens_y;
extern double scene_length_factor;

// What the show loads and sets for each of its two scenes.
struct ShowScene {
    const char* pages[4];  // picture pages 0, 1, ... in loading order; null after the last
    const char* file;
    double length_factor;  // seconds
    float near_plane;
    float depth_scale;
};
extern const ShowScene show_scenes[2];
// Loads the picture pages of scene 1 or 2.
void load_scene_pages(int number);

// How long the whole show runs when no key changes it, in seconds of show time (to its last tick
// at 50 a second, 165.86 s).
constexpr double SHOW_SECONDS = 166.0;

// The entry function: runs the whole show, prints the credit line and exits with status 0.
[[noreturn]] void show_main();
// Every table and setting of the show back to what a fresh process has, for the show run again
// from show_main (a seek back): one reset of each subsystem's own state.
void reset_show_state();
void start_show();
void end_show();
// The production credit line, printed at the end and by the emergency exit.
extern const char* const credit_line;
