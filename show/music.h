// The show's link to the sound kit.
#pragma once

#include <cstdint>

struct KitModule;

extern KitModule* music_module;
extern int32_t music_volume;   // starts at 32
extern int32_t song_position;  // refreshed by poll_music
extern int32_t song_row;

void start_music(const char* file_name, char format_letter);
void set_music_volume(int32_t volume);
void poll_music();
void set_song_position(int32_t position);
int32_t song_length();
void stop_music();
// Number of the sound device that start_music chose (0..5).
int music_device();

// For the show run again from its start: the module (the kit has freed it), the volume and the song position, as a fresh process has them.
void reset_music_state();
