// What the parts of the virtual PC tell each other; the show never includes this.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// The sound kit's own timer handler, so that the machine can tell it from the show's.
void machine_set_kit_timer_handler(InterruptHandler handler);

// The host display (an SDL2 window on its own thread), when there is one.
bool display_start(bool fullscreen);  // false: no window can be had
void display_stop();
void display_set_mode(int width, int height);  // 0 × 0: text mode, no window
void display_post_frame(const uint8_t* rgb, int width, int height);
bool display_running();

// Writes an RGB picture as a PNG file.
bool write_png_rgb(const char* path, const uint8_t* rgb, int width, int height);
