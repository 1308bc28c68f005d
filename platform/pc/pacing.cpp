// Frame pacing: the display takes at most one presented frame per refresh, as a CRT shows one
// picture a refresh; a second one in the same refresh waits for the next (not with --unpaced).
// A seek back leaves the show's code at a present or a halt.
#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"

namespace vpc {

void pace_frame() {
    Machine& m = M();
    // The virtual clock of a seek moves only when frames are paced, --unpaced or not.
    if (m.paced || seeking()) {
        Nanos k = refresh_index(clock_now());
        if (k == m.presented_refresh) {
            Nanos next = seeking() ? seek_stretch(clock_now(), refresh_start(k + 1)) : refresh_start(k + 1);
            while (clock_now() < next) clock_step(next);
            k = refresh_index(clock_now());
        }
        m.presented_refresh = k;
    }
    m.presents++;
    host_give_turn();
    restart_if_asked();  // a seek back leaves the show here, as at a halt
}

}  // namespace vpc

using namespace vpc;

void present_in_place() {
    service(clock_now());
    pace_frame();
}

uint64_t machine_presented_frames() { return M().presents; }
