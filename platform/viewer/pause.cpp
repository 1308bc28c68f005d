// The viewer's pause and step (Pause or F9, then `.`, in the window): the machine's clock stands
// still, and with it the show, its timer, the music and the picture; a step lets it run on to the
// next refresh. The processor then sleeps until the viewer goes on, asks for a step or presses a
// key. The show sees no key of these: the host hands the commands over (host/clock_input.h) and
// the machine takes them at its next call (commands.cpp).
#include <algorithm>

#include "platform/host/display.h"
#include "platform/viewer/viewer.h"

namespace vpc {

void pause_publish() {
    Machine& m = M();
    const double at = m.show_origin == NEVER ? 0.0 : to_seconds(m.paused_at - m.show_origin);
    host_publish_pause(m.paused, at);
    viewer_publish();
    if (m.window) display_wake();  // the window's title tells the pause
}

void pause_here() {
    Machine& m = M();
    m.paused_at = clock_now();  // (before the clock stands: it would tell where it stood last)
    m.paused = true;
    m.step_until = NEVER;
}

void pause_toggle() {
    Machine& m = M();
    if (seeking()) {
        seek_toggle_pause_at_end();  // the seek's end holds, or goes on
        return;
    }
    if (!m.paused) {
        pause_here();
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
    pause_publish();
}

void pause_step() {
    Machine& m = M();
    if (!m.paused || seeking()) return;
    Nanos from = m.step_until != NEVER && m.step_until > m.paused_at ? m.step_until : m.paused_at;
    m.step_until = refresh_start(refresh_index(from) + 1);
}

void pause_pass_until(Nanos t) {
    Machine& m = M();
    // (A signal cannot wake the sleep: Ctrl+C is looked for twenty times a second.)
    while (m.paused && (m.step_until == NEVER || m.paused_at >= m.step_until) && !host_input_waiting()) {
        if (viewer_take_commands()) continue;  // a scripted one comes at once while paused
        host_sleep_until(host_now() + SECOND / 20);
    }
    if (m.paused && m.step_until != NEVER && m.paused_at < m.step_until) {
        m.paused_at = std::min(std::max(m.paused_at, t), m.step_until);
        pause_publish();
    }
}

}  // namespace vpc
