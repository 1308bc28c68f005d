// The browser host under the virtual PC: the page's clock (performance.now), the sleep of a
// halted processor, which hands the browser its turn, and the input the page hands over. The
// show runs on the page's one thread; when it sleeps, its stack unwinds to the browser and is
// wound back when the time has come (Asyncify), so the page draws, plays and takes keys between
// the show's waits. Nothing here is shared with another thread.
#include <emscripten.h>

#include <cstdio>

#include "platform/host/clock_input.h"
#include "platform/host/input_ring.h"

extern "C" {
void lumo_host_wait(double ms);
void lumo_host_poke();
void lumo_pause_shown(int paused, double show_time);
void lumo_host_restart();
void lumo_hold_output(int held);
}

namespace vpc {

namespace {

struct Host {
    double epoch_ms = 0;
    double last_turn_ms = 0;  // when the browser last had its turn
    KeyRing keys;
    bool escape_armed = false;
    bool escape_requested = false;
    bool escape_ever = false;
    CommandRing commands;  // the viewer's, from the page
};

Host& H() {
    static Host h;
    return h;
}

// The browser's turn: at most this long goes by without one, whatever the show does.
constexpr double TURN_MS = 25.0;

void browser_turn(double ms) {
    lumo_host_wait(ms);
    H().last_turn_ms = emscripten_get_now();
}

}  // namespace

void host_start() {
    Host& h = H();
    h.epoch_ms = emscripten_get_now();
    h.last_turn_ms = h.epoch_ms;
}

Nanos host_now() { return static_cast<Nanos>((emscripten_get_now() - H().epoch_ms) * 1e6); }

void host_sleep_until(Nanos t) {
    Host& h = H();
    if (host_input_waiting() || !h.commands.empty()) return;
    double ms = static_cast<double>(t - host_now()) / 1e6;
    browser_turn(ms > 0 ? ms : 0);
}

void host_give_turn() {
    if (emscripten_get_now() - H().last_turn_ms >= TURN_MS) browser_turn(0);
}

void host_push_key_byte(uint8_t byte) {
    H().keys.put(byte);
    lumo_host_poke();
}

bool host_take_key_byte(uint8_t* byte) { return H().keys.take(byte); }

bool host_input_waiting() {
    Host& h = H();
    return !h.keys.empty() || (h.escape_requested && h.escape_armed);
}

void host_arm_escape(bool armed) { H().escape_armed = armed; }

void host_request_escape() {
    Host& h = H();
    h.escape_requested = true;
    h.escape_ever = true;
    lumo_host_poke();
}

bool host_take_escape_request() {
    Host& h = H();
    if (!h.escape_armed || !h.escape_requested) return false;
    h.escape_requested = false;
    return true;
}

bool host_escape_was_requested() { return H().escape_ever; }

void host_post_viewer_command(int command, double argument) {
    H().commands.put({command, argument});
    lumo_host_poke();
}

bool host_take_viewer_command(int* command, double* argument) {
    PostedCommand c;
    if (!H().commands.take(&c)) return false;
    *command = c.command;
    *argument = c.argument;
    return true;
}

// The page lets `.` and `,` through to the viewer only while paused.
void host_publish_pause(bool paused, double show_time) { lumo_pause_shown(paused ? 1 : 0, show_time); }

// Never called: the page's main calls the show's entry itself (tools/lumo.cpp), since the
// browser's waits (Asyncify) pass only direct calls.
void host_run_show(void (*)(), void (*)()) { __builtin_trap(); }

// The engine is built without exceptions. A seek back leaves the show's stack the way a wait
// does, by unwinding it to the browser (Asyncify), but it is never wound back: the page gives up
// what was saved of it, sets the C stack back to where the show's entry was first called
// (lumo_mark_show_stack), and calls lumo_run_again (tools/lumo.cpp), which resets the machine and
// the show and calls the entry again. What the frames left behind held is dropped with them (the
// show's own state is reset; no lock is held across a halt or a present on the page's one
// thread).
void host_unwind_show() {
    lumo_host_restart();
    __builtin_trap();  // never woken: the page runs the show again from its entry
}

// While held, what the show prints (it printed it before the seek back) does not reach the page.
void host_hold_show_output(bool held) {
    std::fflush(stdout);
    lumo_hold_output(held ? 1 : 0);
}

}  // namespace vpc
