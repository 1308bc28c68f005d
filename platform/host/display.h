// Host service: the display, where the pictures that the virtual CRT takes are shown. The native
// host shows them in an SDL2 window on a thread of its own (platform/native/display.cpp), a
// browser on the page's canvas (platform/web/display.cpp). The machine calls these on the show's
// thread; the display hands the host's keys and the viewer's to the machine (platform/machine.h).
#pragma once

#include <cstdint>

#include "platform/viewer/picture_scale.h"

enum class DisplayOpen {
    OPENED,
    NO_DISPLAY,  // the host has no display (or only drivers that show nothing)
    FAILED,      // the video driver the user named (SDL_VIDEODRIVER) cannot be opened
    NO_WINDOW,   // the window to draw into (DisplaySettings::into_window) does not exist
    NO_X11,      // a window to draw into was named, and the display is not X11's
};
// What the viewer asked of the window.
struct DisplaySettings {
    bool fullscreen = false;
    PictureScale scale = PictureScale::SHARP;  // how the picture is scaled to the window
    int window_w = 960, window_h = 720;        // the window's first size
    // Another program's X window to draw into (its id), or the root window: the picture fills it
    // and follows its size; it is never moved, resized, retitled or mapped, and its keys, cursor
    // and title are left alone.
    unsigned long into_window = 0;
    bool into_root = false;
    // The window stays open through the show's text mode, black (--loop: between two runs).
    bool keep_open = false;
};
DisplayOpen display_start(const DisplaySettings& settings);
void display_stop();
void display_wake();  // something other than a picture changed (the title, the on-screen display)
void display_set_mode(int width, int height);  // 0 × 0: text mode, no window
// A new picture of any size: width × height palette indices, rows `pitch` bytes apart, and the
// 256 colours that show them (RGB, eight bits a channel, 768 bytes). Both are copied; a picture
// not yet shown is replaced.
void display_post_frame(const uint8_t* indices, int pitch, int width, int height, const uint8_t* palette);
