// The display in a browser: the page's canvas. The pictures the virtual CRT takes go to the page
// as RGBA; the page puts the newest on the canvas at its next refresh and sends the keys back as
// set-1 scancodes.
#include <emscripten.h>

#include <cstdint>

#include "platform/host/display.h"
#include "platform/machine.h"

extern "C" {
void lumo_display_mode(int width, int height);
void lumo_display_frame(const uint8_t* rgba, int width, int height);
}

namespace {
constexpr int MAX_W = 1280, MAX_H = 800;  // a 3D scene's finer frame at hires factor 4
// The newest picture. The page copies it onto its canvas at its next refresh, between two turns
// of the show, so one is enough: a newer picture that comes first is the one to show.
uint8_t frame_rgba[MAX_W * MAX_H * 4];
bool running = false;
}  // namespace

DisplayOpen display_start(const DisplaySettings&) {
    running = true;
    return DisplayOpen::OPENED;
}

// The page shows the pause itself (lumo_pause_shown); nothing else changes but the picture.
void display_wake() {}

void display_stop() {
    if (!running) return;
    running = false;
    lumo_display_mode(0, 0);
}

void display_set_mode(int width, int height) {
    if (running) lumo_display_mode(width, height);
}

void display_post_frame(const uint8_t* rgb, int width, int height) {
    if (!running || width > MAX_W || height > MAX_H) return;
    uint8_t* out = frame_rgba;
    const int n = width * height;
    for (int i = 0; i < n; ++i) {
        out[0] = rgb[0];
        out[1] = rgb[1];
        out[2] = rgb[2];
        out[3] = 255;
        out += 4;
        rgb += 3;
    }
    lumo_display_frame(frame_rgba, width, height);
}

// A key from the page, into the keyboard controller; the show looks at once.
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_key(int code, int pressed, int extended) {
    machine_key_event(static_cast<uint8_t>(code), pressed != 0, extended != 0);
}

// The viewer's commands, which the show never sees: a ViewerCommand's number (platform/machine.h:
// 0 pauses or goes on, 1 steps one refresh, 3 seeks `argument` seconds, ...) and its argument
// (NaN or missing: none). A seek back is not taken here: the engine cannot leave the show's stack
// without exceptions (platform/web/clock_input.cpp).
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_viewer(int command, double argument) {
    machine_viewer_command(command, argument);
}
