// Host service: video capture (--record), on the virtual clock: one frame per refresh, the music
// in step. Natively ffmpeg makes the file (platform/native/encoder.cpp); a browser records
// nothing (platform/web/encoder.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool ffmpeg_available();
// Whether a recording can be written to `output` (its type, its folder); else why not.
bool recorder_check_output(const char* output, std::string* error);
// Starts ffmpeg; `show_length` (seconds, 0 if unknown) is for the estimate of the time left.
bool recorder_start(const char* output, double show_length);
bool recorder_active();
// One refresh: palette indices (rows of `pitch` bytes) through the DAC; null: a black frame.
void recorder_add_frame(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* dac);
void recorder_add_audio(const float* stereo, size_t frames);  // 48000 Hz, from the machine's now on
// Finishes the file with what was recorded: true when it is written under its name; false after
// saying on stderr why not.
bool recorder_finish();
// Removes the progress line from the terminal before other output.
void recorder_clear_progress();
// From a signal handler, when the user will not wait: ends ffmpeg, removes the temporary file.
void recorder_abandon();
