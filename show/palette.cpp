// Palette and fades.
#include "show/palette.h"

#include <cstring>

#include "platform/pc.h"
#include "render/frame_buffers.h"
#include "show/clock.h"

// Fades the screen by rewriting the 256 DAC colours from display_palette, scaled by a level from 0
// (black) to 64 (as stored). The stored colours are not dimmed, so rounding does not build up
// between steps.
uint8_t display_palette[768];
uint8_t sequence_palettes[4][768];

void capture_palette() {
    for (int i = 0; i < 256; ++i) {
        outportb(0x3C7, static_cast<uint8_t>(i));
        display_palette[i * 3 + 0] = inportb(0x3C9);
        display_palette[i * 3 + 1] = inportb(0x3C9);
        display_palette[i * 3 + 2] = inportb(0x3C9);
    }
}

// Waiting for bit 3 to set and then to clear makes a call between retraces last through the next
// one.
void wait_for_retrace_end() {
    while (!(inportb(0x3DA) & 8)) cpu_halt();
    while (inportb(0x3DA) & 8) cpu_halt();
}

void show_palette(int32_t level) {
    wait_for_retrace_end();
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = display_palette + i * 3;
        set_dac_entry(static_cast<uint8_t>(i), static_cast<uint8_t>((c[0] * level) >> 6),
                      static_cast<uint8_t>((c[1] * level) >> 6), static_cast<uint8_t>((c[2] * level) >> 6));
    }
}

void fade_in(int32_t duration) {
    effect_ticks = 0;
    for (;;) {
        int32_t t = effect_ticks;
        if (t >= duration) break;
        // Inside the loop the level stays below 64: with 50 ticks, t = 49 gives 62, so the call
        // after it completes the fade. A zero duration leaves before the division.
        show_palette(t * 64 / duration);
    }
    show_palette(64);
}

void fade_out(int32_t duration) {
    effect_ticks = 0;
    for (;;) {
        int32_t t = effect_ticks;
        if (t >= duration) break;
        show_palette(64 - t * 64 / duration);
    }
    show_palette(0);
}

void reset_sequence_ticks() { sequence_ticks = 0; }

void reset_palette_state() {
    std::memset(display_palette, 0, sizeof display_palette);
    std::memset(sequence_palettes, 0, sizeof sequence_palettes);
}
