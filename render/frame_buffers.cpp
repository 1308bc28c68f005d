// Frame buffers and screen tables of the 320x200 mode, and the finer raster of the 3D scenes.
#include "render/frame_buffers.h"

#include <cstring>

#include "platform/pc.h"

alignas(16) uint8_t back_buffer[RASTER_MAX_BYTES];
alignas(16) uint8_t aux_buffer[SCREEN_BYTES];
alignas(16) uint8_t reduced_frame[SCREEN_BYTES];
alignas(16) uint8_t picture_pages[PICTURE_PAGES * SCREEN_BYTES];
uint8_t* back_buffer_ptr;
uint8_t* aux_buffer_ptr;
uint8_t* picture_pages_base;
uint8_t* picture_page_ptr[PICTURE_PAGES];
int32_t row_offset[RASTER_MAX_H];
uint8_t* raster_target;
int32_t hires_factor = 1;
int32_t raster_width = SCREEN_W;
int32_t raster_height = SCREEN_H;
int32_t raster_bytes = SCREEN_BYTES;

void build_row_offsets() {
    for (int32_t y = 0; y < raster_height; ++y) row_offset[y] = raster_width * y;
}

bool set_hires_factor(int32_t n) {
    if (n != 1 && n != 2 && n != 4) return false;
    hires_factor = n;
    raster_width = n * SCREEN_W;
    raster_height = n * SCREEN_H;
    raster_bytes = raster_width * raster_height;
    build_row_offsets();
    return true;
}

void init_buffers() {
    back_buffer_ptr = back_buffer;
    aux_buffer_ptr = aux_buffer;
    picture_pages_base = picture_pages;
    for (int k = 0; k < PICTURE_PAGES; ++k) picture_page_ptr[k] = picture_pages_base + SCREEN_BYTES * k;
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    // The index must go first: the DAC takes the next three data writes as red, green and blue.
    outportb(0x3C8, index);
    outportb(0x3C9, red);
    outportb(0x3C9, green);
    outportb(0x3C9, blue);
}

uint8_t* screen_memory() { return conventional_memory(VGA_MEMORY); }

void present_back_buffer() {
    if (hires_factor == 1) {
        rep_movsd(screen_memory(), back_buffer, SCREEN_DWORDS);
        return;
    }
    // A frame of the finer raster on the 320×200 screen, moved there whole as any frame is; the
    // display is handed the finer frame that comes with it.
    for (int32_t y = 0; y < SCREEN_H; ++y) {
        const uint8_t* row = back_buffer + row_offset[y * hires_factor];
        for (int32_t x = 0; x < SCREEN_W; ++x) reduced_frame[y * SCREEN_W + x] = row[x * hires_factor];
    }
    hand_finer_frame(back_buffer, raster_width, raster_height);
    rep_movsd(screen_memory(), reduced_frame, SCREEN_DWORDS);
}
void clear_screen_memory() { rep_stosd(screen_memory(), 0, SCREEN_DWORDS); }
void clear_back_buffer() { rep_stosd(back_buffer, 0, raster_bytes / 4); }

void reset_frame_buffers_state() {
    std::memset(back_buffer, 0, sizeof back_buffer);
    std::memset(aux_buffer, 0, sizeof aux_buffer);
    std::memset(reduced_frame, 0, sizeof reduced_frame);
    std::memset(picture_pages, 0, sizeof picture_pages);
    back_buffer_ptr = aux_buffer_ptr = picture_pages_base = nullptr;
    std::memset(picture_page_ptr, 0, sizeof picture_page_ptr);
    std::memset(row_offset, 0, sizeof row_offset);
    raster_target = nullptr;
    // The hires factor is the run's choice, made before the show starts: it stays, with the
    // raster's size and row starts that it gives (as set_hires_factor leaves them).
    raster_width = hires_factor * SCREEN_W;
    raster_height = hires_factor * SCREEN_H;
    raster_bytes = raster_width * raster_height;
    if (hires_factor != 1) build_row_offsets();
}
