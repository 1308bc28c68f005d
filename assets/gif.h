// GIF decoder and the picture loader.
#pragma once

#include <cstddef>
#include <cstdint>

extern uint8_t picture_palette[768];

// dest holds dest_size bytes (width × height); nothing is written past it.
int load_picture(const char* path, uint8_t* dest, size_t dest_size, int set_dac);
int load_gif(const char* path, uint8_t* dest, size_t dest_size, int set_dac);
