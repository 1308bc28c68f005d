// The machine's clock: "now", the refreshes of the 70 Hz display and their retrace, and the
// events that fall due as time passes.
//
// The clock decides when things fall due; its two kinds differ only in where "now" comes from and
// how time passes. In real time "now" is the host's steady clock and a halt sleeps until the next
// event (a timer interrupt, a retrace edge, the start of a refresh, a scripted key, a screenshot)
// or until host input arrives. On the virtual clock (--fast) time moves only when the show halts
// or paces a frame, straight to the next event, so the same run gives the same frames.
//
// The viewer's pause (viewer/pause.cpp) stops "now" wherever it comes from. A seek (--from's or
// the viewer's, viewer/seek.cpp) runs the virtual clock up to its moment and then, in a run in
// real time, lets the host's clock go on from there.
#include <algorithm>

#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"

namespace vpc {

Nanos clock_now() {
    Machine& m = M();
    if (m.paused) return m.paused_at;
    return m.virtual_clock ? m.virtual_now : host_now() - m.host_offset;
}

Nanos refresh_index(Nanos t) { return t * REFRESH_HZ / SECOND; }
Nanos refresh_start(Nanos k) { return (k * SECOND + REFRESH_HZ - 1) / REFRESH_HZ; }
bool in_retrace(Nanos t) { return t >= refresh_start(refresh_index(t) + 1) - RETRACE_NS; }
Nanos next_retrace_edge(Nanos t) {
    Nanos next = refresh_start(refresh_index(t) + 1);
    return in_retrace(t) ? next : next - RETRACE_NS;
}

double to_seconds(Nanos t) { return static_cast<double>(t) / SECOND; }

void clock_go_on_in_real_time() {
    Machine& m = M();
    m.host_offset = host_now() - m.virtual_now;
    m.virtual_clock = false;
}

namespace {
// Lets machine time pass until t: on the virtual clock at once, in real time by sleeping (less
// long if host input arrives first). While paused, the clock moves only through a step.
void clock_pass_until(Nanos t) {
    Machine& m = M();
    if (m.paused) {
        pause_pass_until(t);
    } else if (m.virtual_clock) {
        m.virtual_now = std::max(m.virtual_now, t);
        host_give_turn();
    } else if (t > clock_now()) {
        host_sleep_until(t + m.host_offset);
    } else {
        host_give_turn();
    }
}

// The earliest moment after `now` at which something may change what the show reads.
Nanos next_event_time(Nanos now) {
    Nanos next = std::min(next_retrace_edge(now), refresh_start(refresh_index(now) + 1));
    // An interrupt already due was delivered at this call, or cannot be now (interrupts off, a
    // handler running): time goes on to the next that falls due.
    Nanos timer = pit_next_due(), key = keyboard_next_due();
    if (timer > now) next = std::min(next, timer);
    if (key > now) next = std::min(next, key);
    next = std::min(next, seek_limit());
    const Nanos command = viewer_next_due();
    if (command > now) next = std::min(next, command);
    Nanos shot = next_shot_time();
    if (shot > now) next = std::min(next, shot);
    return next;
}
}  // namespace

void clock_step(Nanos limit) {
    Nanos next = std::min(limit, next_event_time(clock_now()));
    // During a seek the show may be let go a stretch of refreshes to the same event further on,
    // with every interrupt on the way delivered at its time.
    Nanos far = limit == NEVER && seeking() ? seek_stretch(clock_now(), next) : next;
    while (clock_now() < far) {
        clock_pass_until(std::min(far, next_event_time(clock_now())));
        service(clock_now());
    }
    if (far > next) return;
    clock_pass_until(next);
    service(clock_now());
}

bool service(Nanos now) {
    if (viewer_take_commands()) now = clock_now();
    seek_poll(now);
    viewer_publish_refresh(now);
    vga_scan_out(now);
    if (!seeking()) write_due_shots(now);
    return pic_deliver_due(now);
}

}  // namespace vpc

using namespace vpc;

double machine_time() { return to_seconds(clock_now()); }
double machine_show_time() {
    Nanos origin = M().show_origin;
    if (origin == NEVER) return -1.0;
    return to_seconds(clock_now() - origin);
}
uint64_t machine_refresh_count() { return static_cast<uint64_t>(refresh_index(clock_now())); }
