// The viewer's pause and step (Pause or F9, then `.`, in the window): the machine's clock stands
// still, and with it the show, its timer, the music and the picture; a step lets it run on to the
// next refresh. The processor then sleeps until the viewer goes on, asks for a step or presses a
// key. The show sees no key of these: the host hands the requests over (host/clock_input.h) and
// the machine takes them at its next call.
#include <algorithm>

#include "platform/host/display.h"
#include "platform/viewer/viewer.h"

namespace vpc {

namespace {
void publish_pause() {
    Machine& m = M();
    host_publish_pause(m.paused, m.show_origin == NEVER ? 0.0 : to_seconds(m.paused_at - m.show_origin));
    if (m.window) display_wake();  // the window's title tells the pause
}
}  // namespace

bool pause_take_requests() {
    Machine& m = M();
    int toggles, steps;
    host_take_viewer_requests(&toggles, &steps);
    if (toggles == 0 && steps == 0) return false;
    if (seeking()) return false;  // nothing is shown yet
    for (; toggles > 0; --toggles) {
        if (!m.paused) {
            m.paused_at = clock_now();
            m.paused = true;
            m.step_until = NEVER;
            kit_hold_output(true);
        } else {
            // The clock goes on from where it stood.
            m.paused = false;
            if (m.virtual_clock)
                m.virtual_now = m.paused_at;
            else
                m.host_offset = host_now() - m.paused_at;
            kit_hold_output(false);
        }
        publish_pause();
    }
    for (; steps > 0 && m.paused; --steps) {
        Nanos from = m.step_until != NEVER && m.step_until > m.paused_at ? m.step_until : m.paused_at;
        m.step_until = refresh_start(refresh_index(from) + 1);
    }
    return true;
}

void pause_pass_until(Nanos t) {
    Machine& m = M();
    // (A signal cannot wake the sleep: Ctrl+C is looked for twenty times a second.)
    while (m.paused && (m.step_until == NEVER || m.paused_at >= m.step_until) && !host_input_waiting()) {
        host_sleep_until(host_now() + SECOND / 20);
        pause_take_requests();
    }
    if (m.paused && m.step_until != NEVER && m.paused_at < m.step_until) {
        m.paused_at = std::min(std::max(m.paused_at, t), m.step_until);
        publish_pause();
    }
}

}  // namespace vpc

void machine_toggle_pause() { vpc::host_request_pause_toggle(); }
void machine_step_refresh() { vpc::host_request_step(); }
bool machine_paused(double* show_time) { return vpc::host_paused(show_time); }
