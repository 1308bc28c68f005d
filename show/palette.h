// Palette and fades.
#pragma once

#include <cstdint>

extern uint8_t display_palette[768];
// One palette per title picture, copied into display_palette when that picture is shown.
extern uint8_t sequence_palettes[4][768];

void capture_palette();
void show_palette(int32_t level);
void wait_for_retrace_end();
void fade_in(int32_t duration);
void fade_out(int32_t duration);
void reset_sequence_ticks();

// For the show run again from its start: the palettes, as a fresh process has them.
void reset_palette_state();
