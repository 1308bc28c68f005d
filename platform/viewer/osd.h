// The viewer's on-screen display and help overlay, as a host draws them: what they say and how
// strongly they show, asked for whenever the host presents (from its own thread). The host draws
// them over the picture in its window only: never into the show's screen memory, a screenshot or
// a recording. Nothing here is seen by the show.
#pragma once

#include <cstdint>

constexpr int OSD_LINES = 2;
constexpr int OSD_LINE_CHARS = 64;
constexpr int OSD_MAX_PARTS = 8;

struct ViewerOsd {
    // 0 (not shown) to 1 (fully shown): it shows on a viewer key or a seek and fades out.
    float alpha = 0;
    // "1:23.45 / 2:45.86  scene 1"; then the state when there is one ("paused", "volume 70 %",
    // "muted", "recording"), or "".
    char lines[OSD_LINES][OSD_LINE_CHARS] = {};
    // The progress bar: where the show stands and where each part begins, as fractions 0..1 of
    // the show's usual length.
    float position = 0;
    int part_count = 0;
    float part_starts[OSD_MAX_PARTS] = {};
    // When the display will look different without anything else happening (the fade goes
    // on, the time moves): the host presents again after this many milliseconds; 0: not before
    // something else happens.
    int redraw_after_ms = 0;
};

// False when nothing is to be drawn (alpha 0).
bool viewer_osd(ViewerOsd* out);

// The help overlay (F1): lines of text, the show's keys and the viewer's, in two groups; null
// after the last. Null when the overlay is closed.
const char* const* viewer_help();

// The window's title: "Lumo - scene 1 - 1:23", "Lumo - paused at 1:23.45".
void viewer_title(char* out, int size);
