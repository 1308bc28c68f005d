// F12 in the window: the picture that the window shows, saved as lumo-YYYYMMDD-HHMMSS-mmm.png in
// the screenshot folder: --shot-dir when given, else Lumo/ in the user's Pictures folder (made if
// missing), else the current directory; at the show's own size with the shape of its pixels in
// the PNG, or scaled as --shot-scale asks. The native display calls it from its thread; in a
// browser the page saves the picture itself.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/viewer/picture_scale.h"

// Where F12's pictures go and how (called at the machine's start, before the window opens):
// `shot_dir` (null: the Pictures folder's Lumo/, else the current directory), and --shot-scale's
// factor (0: the picture as it is) and mode.
void window_picture_setup(const char* shot_dir, int scale, PictureScale mode);
// The folder F12 writes into, as set up ("." for the current directory).
std::string window_picture_folder();
// Saves the picture (RGB, width × height × 3), whole or not at all, never over a file that is
// there; prints its whole path, or says on stderr why not (and the run then does not end with
// status 0).
void take_window_picture(const uint8_t* rgb, int width, int height);
// The same without a word: true with the path it took, false with why not.
bool save_window_picture(const uint8_t* rgb, int width, int height, std::string* path, std::string* error);
// The name of a picture taken at that moment of the wall clock, in local time.
std::string window_picture_name(const struct timespec& wall_clock);
// Whether a picture could not be written.
bool window_picture_lost();
