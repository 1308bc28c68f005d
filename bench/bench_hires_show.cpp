// The whole show on the default data set, headless on the virtual clock, with its 3D scenes drawn
// at hires factor N (the argument: 1, 2 or 4; 1 when not given), as `lumo --headless --fast`
// plays it at 1×. Time it from outside (`time build/bin/bench_hires_show 4`). The machine starts
// as lumo starts it; the factor is set before the show, as a setting of the renderer. Until the
// machine scans out a surface at N×320 by N×200, each frame at N× is presented reduced to the
// 320×200 screen (present_back_buffer).
#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"
#include "show/timeline.h"
#include "support/default_data.h"

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1;
    if (!set_hires_factor(n)) {
        std::fprintf(stderr, "usage: bench_hires_show [N]   (N = 1, 2 or 4)\n");
        return 2;
    }
    static MachineOptions options;
    options.data_dir = default_data_dir().c_str();
    options.headless = true;
    options.fast = true;
    options.host_audio = false;
    options.show_seconds = SHOW_SECONDS;
    machine_start(options);
    show_main();
}
