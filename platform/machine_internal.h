// What the parts of the virtual PC tell each other; the show never includes this.
#pragma once

#include <cstddef>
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

// The video BIOS tells the CRT what to scan out (null surface: text mode, no picture).
void machine_set_video_mode(int mode, const uint8_t* surface, int width, int height, int pitch);
uint8_t* machine_dac_entries();

// Video capture (--record), on the virtual clock: one frame per refresh, the music in step.
bool ffmpeg_available();
bool recorder_start(const char* output);
bool recorder_active();
void recorder_add_frame(const uint8_t* rgb, int width, int height);  // null: a black frame
void recorder_add_audio(const float* stereo, size_t frames);        // 48000 Hz
void recorder_finish();

// While one exists, standard error goes nowhere: the host's audio and video libraries talk there
// when they find no card or display, which is no news to the user.
struct QuietStderr {
    int saved = -1;
    QuietStderr();
    ~QuietStderr();
};
