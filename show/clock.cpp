// Tick clock and keyboard.
#include "show/clock.h"

#include <cstring>

#include "platform/pc.h"
#include "show/music.h"
#include "show/timeline.h"

// Keeps the show's time and key states from two interrupt handlers. The timer handler adds one to
// both tick counters, then calls the handler it displaced; the keyboard handler takes over its
// vector outright and turns port bytes into held flags. A wait for a tick still to come needs the
// timer handler installed.
int32_t effect_ticks = 0;
int32_t sequence_ticks = 0;
int32_t ticks_per_second = 50;
uint8_t key_down[128];

const uint8_t key_scancode[85] = {
    0x01,                                                        // Esc
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44,  // F1..F10
    0x57, 0x58,                                                  // F11, F12
    0x46,                                                        // scroll lock
    0x29,                                                        // back quote
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,  // 1..9, 0
    0x0C, 0x0D, 0x0E, 0x0F,                                      // - = Backspace Tab
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,  // Q..P
    0x1A, 0x1B, 0x1C, 0x3A,                                      // [ ] Enter Caps Lock
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,        // A..L
    0x27, 0x28, 0x2A, 0x2B,                                      // ; ' left Shift backslash
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32,                    // Z..M
    0x33, 0x34, 0x35, 0x36, 0x1D, 0x38, 0x39,                    // , . / right Shift Ctrl Alt Space
    0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51,        // keypad 7 8 9 4 5 6 1 2 3
    0x45, 0x4A, 0x4E, 0x37, 0x52, 0x53,                          // Num Lock, keypad - + * 0 .
};

namespace {
InterruptHandler previous_timer = nullptr;
InterruptHandler previous_keyboard = nullptr;
}  // namespace

// Must run after start_music has chosen the device, since seconds are turned into ticks at this
// rate: 3 seconds is 150 ticks for device 0 or 5 and 300 for the others.
void set_ticks_per_second() {
    int device = music_device();
    ticks_per_second = (device == 0 || device == 5) ? 50 : 100;
}

void timer_interrupt() {
    effect_ticks += 1;
    sequence_ticks += 1;
    // The sound kit's handler drives the music and ends the interrupt.
    if (previous_timer) previous_timer();
}

void keyboard_interrupt() {
    uint8_t byte = inportb(0x60);
    // Bit 7 tells release from press: 0x01 sets entry 1 and 0x81 clears it, so the index stays
    // within 0..127.
    if (byte < 0x80)
        key_down[byte] = 1;
    else
        key_down[byte - 0x80] = 0;
    if (key_down[key_scancode[KEY_ESC]] == 1) emergency_exit();
    outportb(0x20, 0x20);
}

void install_timer_handler() {
    previous_timer = dos_get_vect(8);
    // Zeroed before the vector is switched, so the first tick counted here makes both counters 1.
    effect_ticks = 0;
    sequence_ticks = 0;
    dos_set_vect(8, timer_interrupt);
}

void remove_timer_handler() {
    if (previous_timer) dos_set_vect(8, previous_timer);
}

void install_keyboard_handler() {
    previous_keyboard = dos_get_vect(9);
    dos_set_vect(9, keyboard_interrupt);
}

void remove_keyboard_handler() {
    if (previous_keyboard) dos_set_vect(9, previous_keyboard);
}

void emergency_exit() {
    disable_interrupts();
    // Control does not go back to keyboard_interrupt, so the end-of-interrupt it would have sent
    // is sent here.
    outportb(0x20, 0x20);
    end_show();
    console_write(credit_line);
    enable_interrupts();
    dos_exit(0);
}

// cpu_halt is the machine call between two reads, where the timer interrupt comes.
void wait_sequence_ticks(int32_t ticks) {
    while (sequence_ticks < ticks) cpu_halt();
}

void wait_effect_ticks(int32_t ticks) {
    while (effect_ticks < ticks) cpu_halt();
}

void reset_clock_state() {
    effect_ticks = 0;
    sequence_ticks = 0;
    ticks_per_second = 50;
    std::memset(key_down, 0, sizeof key_down);
    // The saved handlers are forgotten, not put back; once these are null the remove functions do
    // nothing, so they must run first.
    previous_timer = nullptr;
    previous_keyboard = nullptr;
}
