// What the native display tells its tests, and the fixture they draw its overlay from. Not for
// the show, nor for the viewer: only tests include this.
#pragma once

#include <cstdint>

#include "platform/viewer/osd.h"
#include "platform/viewer/picture_scale.h"

struct DisplayProbe {
    int window_w = 0, window_h = 0;  // the window, in the desktop's units
    int output_w = 0, output_h = 0;  // what is drawn into, in pixels (more on a high-DPI screen)
    PictureFit fit;                  // where the last picture went, in those pixels
    int picture_w = 0, picture_h = 0;
    bool gpu = false;        // drawn by an SDL renderer rather than by the processor
    char drawing[32] = {};   // "processor", or the SDL renderer's name
    char gl_renderer[96] = {};  // the GL renderer's GL_RENDERER string ("" when it is not GL)
    bool high_dpi = false;   // the window asked for the screen's own resolution
    uint64_t presents = 0;   // how often the window was presented
    uint64_t overlay_presents = 0;  // of those, with the OSD or the help drawn over the picture
    unsigned long x11_window = 0;  // the window on X11 (0: another driver, or none)
    bool cursor_hidden = false;
};

// The display's state after its last present; false when it has presented nothing yet.
bool display_probe(DisplayProbe* out);

// Draw these instead of what the viewer's model gives (platform/viewer/osd.h): the OSD (null:
// none) and the help's lines (null: closed), copied. on false: the model's again.
void display_overlay_fixture(bool on, const ViewerOsd* osd, const char* const* help);

// Whether a GL_RENDERER string names a software rasteriser (llvmpipe, softpipe, SwiftShader and
// the like), on which the display draws by the processor instead.
bool display_gl_is_software(const char* gl_renderer);
