// Display modes: text mode 3, mode 13h, and the VESA 2.0 mode of 640x480 with 256 colours and a
// linear frame buffer, found and set through the video BIOS in real mode.
#pragma once

#include <cstdint>
#include <optional>

struct VideoMode {
    uint32_t mode_number, width, height, bits_per_pixel, bytes_per_pixel;
    uint8_t* frame_buffer;
};

constexpr int VESA_STRING_AREA = 1024;

// The controller information block as the BIOS laid it out, with the mode list and string
// fields re-pointed at copies in `strings`: on this machine a re-pointed field holds the offset of
// its copy in `strings`.
struct VesaInfo {
    uint8_t block[512];
    char strings[VESA_STRING_AREA];
};

uint16_t vesa_version(const VesaInfo& info);  // as the block holds it (after the VORTEX rule)
const char* vesa_oem_string(const VesaInfo& info);
const char* vesa_vendor_name(const VesaInfo& info);
const char* vesa_product_name(const VesaInfo& info);
const char* vesa_product_revision(const VesaInfo& info);
// The n-th entry of the mode list (0xFFFF at its end).
uint16_t vesa_mode(const VesaInfo& info, int n);

extern VesaInfo vesa_info;  // kept by require_vesa for find_vesa_mode
extern bool vesa_mode_active;

void set_text_mode();  // video BIOS 00h, mode 03h (also leaves a VESA mode)
void set_mode_13h();   // video BIOS 00h, mode 13h

void require_vesa();
std::optional<VesaInfo> read_vesa_info();
int read_mode_info(uint16_t mode, uint8_t* destination);
uint16_t find_vesa_mode(int width, int height, int bits_per_pixel, const VesaInfo& info);
std::optional<VideoMode> set_vesa_mode(int width, int height, int bits_per_pixel);

// For the show run again from its start: what the video BIOS was found to offer, as a fresh process has them.
void reset_video_modes_state();
