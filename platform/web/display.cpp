// The display in a browser: the page's canvas. The pictures the virtual CRT takes go to the page
// as RGBA, looked up in their colours; the page puts the newest on the canvas at its next
// refresh and sends the keys back as set-1 scancodes.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/host/display.h"
#include "platform/machine.h"
#include "platform/viewer/osd.h"

extern "C" {
void lumo_display_mode(int width, int height);
void lumo_display_frame(const uint8_t* rgba, int width, int height);
void lumo_viewer_changed();
}

namespace {
constexpr int MAX_W = 1280, MAX_H = 800;  // a 3D scene's finer frame at hires factor 4
// The newest picture. The page copies it onto its canvas at its next refresh, between two turns
// of the show, so one is enough: a newer picture that comes first is the one to show.
uint32_t frame_rgba[MAX_W * MAX_H];  // RGBA bytes
bool running = false;
}  // namespace

DisplayOpen display_start(const DisplaySettings&) {
    running = true;
    return DisplayOpen::OPENED;
}

// A viewer command was taken: the page looks at the on-screen display's model again
// (lumo_viewer_model) and goes on looking while it shows or fades.
void display_wake() { lumo_viewer_changed(); }

void display_stop() {
    if (!running) return;
    running = false;
    lumo_display_mode(0, 0);
}

void display_set_mode(int width, int height) {
    if (running) lumo_display_mode(width, height);
}

void display_post_frame(const uint8_t* indices, int pitch, int width, int height, const uint8_t* palette) {
    if (!running || width > MAX_W || height > MAX_H) return;
    // Each colour as the four bytes the canvas takes, R, G, B and an opaque alpha.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t rgba[4] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], 255};
        std::memcpy(&colours[i], rgba, 4);
    }
    uint32_t* out = frame_rgba;
    for (int y = 0; y < height; ++y, out += width) {
        const uint8_t* row = indices + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) out[x] = colours[row[x]];
    }
    lumo_display_frame(reinterpret_cast<const uint8_t*>(frame_rgba), width, height);
}

// A key from the page, into the keyboard controller; the show looks at once.
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_key(int code, int pressed, int extended) {
    machine_key_event(static_cast<uint8_t>(code), pressed != 0, extended != 0);
}

// The viewer's commands, which the show never sees: a ViewerCommand's number (platform/machine.h:
// 0 pauses or goes on, 1 steps one refresh, 3 seeks `argument` seconds, ...) and its argument
// (NaN or missing: none). A seek back is taken as natively: the show's stack is left to the
// browser and the page runs the show again from its entry (platform/web/clock_input.cpp).
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_viewer(int command, double argument) {
    machine_viewer_command(command, argument);
}

// The on-screen display, the help overlay and the title as the page draws them over its canvas
// (never into the show's picture), from the viewer's model (platform/viewer/osd.h), as lines:
//   "ALPHA REDRAW_MS POSITION PART_COUNT START..." (the progress bar's fractions)
//   the display's two lines, the title, then the help overlay's lines when it is open.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lumo_viewer_model() {
    static char text[4096];
    ViewerOsd osd;
    viewer_osd(&osd);
    char title[128];
    viewer_title(title, sizeof title);
    int n = std::snprintf(text, sizeof text, "%.3f %d %.5f %d", osd.alpha, osd.redraw_after_ms, osd.position,
                          osd.part_count);
    for (int i = 0; i < osd.part_count; ++i)
        n += std::snprintf(text + n, sizeof text - n, " %.5f", osd.part_starts[i]);
    n += std::snprintf(text + n, sizeof text - n, "\n%s\n%s\n%s", osd.lines[0], osd.lines[1], title);
    for (const char* const* line = viewer_help(); line && *line && n < static_cast<int>(sizeof text); ++line)
        n += std::snprintf(text + n, sizeof text - n, "\n%s", *line);
    return text;
}
