// F12 in the window: the picture that the window shows, saved at the show's own size as
// lumo-YYYYMMDD-HHMMSS-mmm.png in the current directory. The native display calls it from its
// thread; in a browser the page saves the picture itself.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Saves the picture (RGB, width × height × 3), whole or not at all, never over a file that is
// there; prints its name, or says on stderr why not (and the run then does not end with status 0).
void take_window_picture(const uint8_t* rgb, int width, int height);
// The same without a word: true with the name it took, false with why not.
bool save_window_picture(const uint8_t* rgb, int width, int height, std::string* name, std::string* error);
// The name of a picture taken at that moment of the wall clock, in local time.
std::string window_picture_name(const struct timespec& wall_clock);
// Whether a picture could not be written.
bool window_picture_lost();
