// Host service: the display, where the pictures that the virtual CRT takes are shown. The native
// host shows them in an SDL2 window on a thread of its own (platform/native/display.cpp), a
// browser on the page's canvas (platform/web/display.cpp). The machine calls these on the show's
// thread; the display hands the host's keys and the viewer's to the machine (platform/machine.h).
#pragma once

#include <cstdint>

enum class DisplayOpen {
    OPENED,
    NO_DISPLAY,  // the host has no display (or only drivers that show nothing)
    FAILED,      // the video driver the user named (SDL_VIDEODRIVER) cannot be opened
};
DisplayOpen display_start(bool fullscreen);
void display_stop();
void display_wake();  // something other than a picture changed (the title)
void display_set_mode(int width, int height);  // 0 × 0: text mode, no window
// A new picture: RGB, width × height × 3 bytes (copied; a picture not yet shown is replaced).
void display_post_frame(const uint8_t* rgb, int width, int height);
