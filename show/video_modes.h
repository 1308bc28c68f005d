// Display modes: text mode, mode 13h and the 640x480 linear-frame-buffer mode.
#pragma once

#include <cstdint>
#include <optional>

struct VideoMode {
    uint32_t mode_number, width, height, bits_per_pixel, bytes_per_pixel;
    uint8_t* frame_buffer;
};

struct VesaInfo;

void set_text_mode();  // video BIOS 00h, mode 03h
void set_mode_13h();   // video BIOS 00h, mode 13h

// Start-up checks and the final part's mode. Until the VESA module lands these accept the
// machine as it is and give no 640x480 mode.
void require_vesa();
uint16_t find_vesa_mode(int width, int height, int bits_per_pixel);
std::optional<VideoMode> set_vesa_mode(int width, int height, int bits_per_pixel);
