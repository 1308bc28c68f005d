// The viewer's on-screen display and help overlay as the native display draws them over the
// picture, in the window only: panels of translucent pixels in the window's own pixels, drawn with
// the host's 8×8 font (the printable glyphs of tools/assets/font_ascii.cpp, compiled in) at a whole
// multiple of its size that suits the window. The OSD is a band along the window's foot: the
// model's first line on the left, its second on the right (or below when both do not fit), and a
// thin bar of the show's progress with its parts marked; it fades with the model's alpha. The
// help overlay is a box in the middle with the model's lines.
//
// The display thread alone uses these (platform/native/display.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/viewer/osd.h"

struct OverlayPanel {
    int x = 0, y = 0, width = 0, height = 0;  // in the window's pixels
    std::vector<uint32_t> pixels;             // ARGB8888, alpha not premultiplied
    bool shown = false;
    unsigned version = 0;  // goes up whenever the pixels are drawn again
};

struct Overlay {
    OverlayPanel osd, help;
    float osd_alpha = 0;  // how strongly the OSD panel shows (the model's fade)
    // What the panels were drawn from, to see a change.
    ViewerOsd drawn_osd;
    bool drawn_osd_shown = false;
    const char* const* drawn_help = nullptr;
    uint64_t drawn_help_hash = 0;
    int area_w = 0, area_h = 0;
};

// Takes the model (osd null or its alpha 0: no OSD; help null: no overlay) for a window of
// area_w × area_h pixels, drawing the panels again where what they show changed. True when the
// window looks different from the last time (a panel drawn again, the fade moved, one shown or
// gone).
bool overlay_update(Overlay* overlay, const ViewerOsd* osd, const char* const* help, int area_w, int area_h);

// The panels over a frame of XRGB8888 words (w × h, rows `pitch` words apart).
void overlay_composite(const Overlay& overlay, uint32_t* frame, int pitch, int w, int h);

