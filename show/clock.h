// Tick clock and keyboard: the two interrupt handlers beside the show's thread.
#pragma once

#include <atomic>
#include <cstdint>

// Advanced by the timer interrupt, reset by their users with plain stores.
extern std::atomic<int32_t> effect_ticks;
extern std::atomic<int32_t> sequence_ticks;
// Ticks in one second of show time: 100 or 50, set by start_show from the sound device.
extern int32_t ticks_per_second;

// 1 while the key with that set-1 scancode is held.
extern std::atomic<uint8_t> key_down[128];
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
inline bool key_held(uint8_t n) { return key_down[key_scancode[n]].load() != 0; }
inline void key_clear(uint8_t n) { key_down[key_scancode[n]].store(0); }

// d seconds as a whole number of ticks: trunc(ticks_per_second × d) in double precision.
inline int32_t seconds_to_ticks(double d) { return static_cast<int32_t>(ticks_per_second * d); }

void set_ticks_per_second();  // from the sound device that the music system chose
void install_timer_handler();
void remove_timer_handler();
void install_keyboard_handler();
void remove_keyboard_handler();
void timer_interrupt();
void keyboard_interrupt();
[[noreturn]] void emergency_exit();

// Busy waits on a tick counter, each read afresh, halting between reads.
void wait_sequence_ticks(int32_t ticks);  // until sequence_ticks >= ticks
void wait_effect_ticks(int32_t ticks);    // until effect_ticks >= ticks
