// Frame buffers and screen tables of the 320x200 mode.
#include "render/frame_buffers.h"

#include "platform/pc.h"

// Holds the pixel storage behind a frame: init_buffers points the page table into it, and whole
// frames are cleared or copied to the screen as 16000 dwords.
alignas(16) uint8_t back_buffer[SCREEN_BYTES];
alignas(16) uint8_t aux_buffer[SCREEN_BYTES];
alignas(16) uint8_t picture_pages[PICTURE_PAGES * SCREEN_BYTES];
uint8_t* back_buffer_ptr;
uint8_t* aux_buffer_ptr;
uint8_t* picture_pages_base;
uint8_t* picture_page_ptr[PICTURE_PAGES];
int32_t row_offset[480];
uint8_t* raster_target;

void build_row_offsets() {
    // Fills entries 0 to 199 only; build_lens_tables overwrites all 480 for 640-byte rows, so
    // 320-byte drawing after it needs this call again.
    for (int32_t y = 0; y <= SCREEN_MAX_Y; ++y) row_offset[y] = SCREEN_W * y;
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

void present_back_buffer() { rep_movsd(screen_memory(), back_buffer, SCREEN_DWORDS); }
void clear_screen_memory() { rep_stosd(screen_memory(), 0, SCREEN_DWORDS); }
void clear_back_buffer() { rep_stosd(back_buffer, 0, SCREEN_DWORDS); }
