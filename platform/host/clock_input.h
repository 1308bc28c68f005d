// Host service: the clock and the input. What the virtual PC asks of the host it runs on: a
// steady clock to sleep on, and the input that arrives from other host threads and signals (key
// events from the display, the viewer's commands, Ctrl+C, a lost display), all taken on the
// show's thread, and how the show is started again from its entry. The devices never see
// threads. POSIX natively (platform/native/clock_input.cpp, with the signals); a browser's clock
// and event loop (platform/web/clock_input.cpp).
#pragma once

#include <cstdint>

namespace vpc {

using Nanos = int64_t;

// The host's clock starts, and the host takes its signals (natively Ctrl+C, SIGTERM and SIGHUP as
// an Esc, Ctrl+\ as a quit that abandons a recording; a full disk is an error, not a signal).
void host_start();
// Nanoseconds on the host's steady clock since host_start.
Nanos host_now();
// Sleeps until host time `t`, or less when host input arrives (a key byte, an Esc request).
void host_sleep_until(Nanos t);

// Time passes without a sleep (the virtual clock, or frames that come without a wait): a host
// whose event loop the show shares (a browser) takes its turn now and then; others do nothing.
void host_give_turn();

// Key bytes from the host keyboard, in order (set-1 scancodes; the display thread sends them).
void host_push_key_byte(uint8_t byte);
bool host_take_key_byte(uint8_t* byte);
// Key bytes or an Esc request wait to be taken.
bool host_input_waiting();

// An Esc that the host asks for: Ctrl+C in the terminal, or the display connection lost. It
// waits until the show has its own keyboard handler (armed); before that Ctrl+C ends the
// program as it would any other.
void host_arm_escape(bool armed);
void host_request_escape();
bool host_take_escape_request();
// Whether the host ever asked for an Esc.
bool host_escape_was_requested();
// How many of Ctrl+C, SIGTERM and SIGHUP have come.
int host_signals_received();

// The viewer's commands (ViewerCommand, platform/machine.h) from the window or the page, in
// order; the machine takes them at its next call. A flood beyond what the queue holds is dropped.
void host_post_viewer_command(int command, double argument);
bool host_take_viewer_command(int* command, double* argument);
// The viewer's pause began or ended, at show time `show_time`: a host that keeps keys of its own
// for it is told (the page's `.` and `,`); a window asks machine_paused (platform/machine.h).
void host_publish_pause(bool paused, double show_time);

// The show started again from its entry (a seek back). host_run_show calls `entry`; when the
// machine calls host_unwind_show from inside one of its calls (a halt or a present, never in an
// interrupt handler), the show's stack is left, `again` is called and then `entry` once more.
// Natively an exception does that. In a browser the page's main calls the entry itself
// (machine_set_show_reset, platform/machine.h), and host_unwind_show has the page call
// machine_show_again and the entry on the browser's next turn.
[[noreturn]] void host_run_show(void (*entry)(), void (*again)());
[[noreturn]] void host_unwind_show();
// While held, what is written to standard output goes nowhere: a run again from the start does
// not print again what the show printed before.
void host_hold_show_output(bool held);

}  // namespace vpc
