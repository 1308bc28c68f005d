// The viewer's on-screen display, help overlay and window title.
#include "platform/viewer/osd.h"

#include <cstdio>

#include "platform/machine.h"

bool viewer_osd(ViewerOsd* out) {
    *out = ViewerOsd{};
    return false;
}

const char* const* viewer_help() { return nullptr; }

void viewer_title(char* out, int size) {
    double time = 0;
    if (machine_paused(&time))
        std::snprintf(out, static_cast<size_t>(size), "Lumo (paused at %.3f s)", time);
    else
        std::snprintf(out, static_cast<size_t>(size), "Lumo");
}
