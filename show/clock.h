// Tick clock and keyboard: the two interrupt handlers of the show's processor.
//
// One processor: a handler runs instead of the show's code, never beside it. The virtual PC
// raises IRQ0 and IRQ1 only inside a machine call that the show makes (cpu_halt, a port read or
// write, a presented frame), and the handler returns before that call does; no host thread
// touches what the handlers share with the show. So the tick counters and the key table are
// plain integers, read and written with plain loads and stores, neither atomic nor volatile. A
// wait still reads its counter afresh at every test: between two reads it makes a machine call,
// which may change any global as far as the compiler knows (a call into another unit, and the
// handler behind it reached through an interrupt vector; a compiler that saw through both would
// find the handler's store there), so the value is not kept in a register across it (at -O2
// wait_sequence_ticks loads the counter again after every cpu_halt). A loop that made no machine
// call between its reads would never see a tick, whatever the type: nothing would run the handler.
#pragma once

#include <cstdint>

// Advanced by the timer interrupt, reset by their users with plain stores.
extern int32_t effect_ticks;
extern int32_t sequence_ticks;
// Ticks in one second of show time: 100 or 50, set by start_show from the sound device.
extern int32_t ticks_per_second;

// 1 while the key with that set-1 scancode is held; set by the keyboard interrupt, cleared by it
// or by a reader that takes a press once.
extern uint8_t key_down[128];
// The show's key numbers 0..84 in keyboard order, each holding its scancode.
extern const uint8_t key_scancode[85];

enum : uint8_t {
    KEY_ESC = 0,
    KEY_I = 36,
    KEY_O = 37,
    KEY_P = 38,
    KEY_SPACE = 69,
    KEY_LEFT = 73,
    KEY_RIGHT = 75,
    KEY_PAD_MINUS = 80,
    KEY_PAD_PLUS = 81,
};

// Reads key n of the show's numbering.
inline bool key_held(uint8_t n) { return key_down[key_scancode[n]] != 0; }
inline void key_clear(uint8_t n) { key_down[key_scancode[n]] = 0; }

// d seconds as a whole number of ticks: trunc(ticks_per_second × d) in double precision.
inline int32_t seconds_to_ticks(double d) { return static_cast<int32_t>(ticks_per_second * d); }

void set_ticks_per_second();  // from the sound device that the music system chose
void install_timer_handler();
void remove_timer_handler();
void install_keyboard_handler();
void remove_keyboard_handler();
void timer_interrupt();
void keyboard_interrupt();
// Esc, from inside the keyboard interrupt: end_show's tear-down, the credit line, status 0.
[[noreturn]] void emergency_exit();

// Busy waits on a tick counter, each read afresh, halting between reads.
void wait_sequence_ticks(int32_t ticks);  // until sequence_ticks >= ticks
void wait_effect_ticks(int32_t ticks);    // until effect_ticks >= ticks

// For the show run again from its start: the tick counters, the key table and the handlers it chained, as a fresh process has them.
void reset_clock_state();
