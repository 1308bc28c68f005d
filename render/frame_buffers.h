// Frame buffers and screen tables of the 320x200 mode.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int32_t SCREEN_W = 320;
constexpr int32_t SCREEN_CX = 160;
constexpr int32_t SCREEN_MAX_X = 319;
constexpr int32_t SCREEN_H = 200;
constexpr int32_t SCREEN_CY = 100;
constexpr int32_t SCREEN_MAX_Y = 199;
constexpr int32_t SCREEN_BYTES = 64000;
constexpr int32_t SCREEN_DWORDS = 16000;
constexpr int32_t PICTURE_PAGES = 15;

extern uint8_t back_buffer[SCREEN_BYTES];
extern uint8_t aux_buffer[SCREEN_BYTES];
extern uint8_t picture_pages[PICTURE_PAGES * SCREEN_BYTES];
extern uint8_t* back_buffer_ptr;
extern uint8_t* aux_buffer_ptr;
extern uint8_t* picture_pages_base;
extern uint8_t* picture_page_ptr[PICTURE_PAGES];
extern int32_t row_offset[480];
extern uint8_t* raster_target;

void build_row_offsets();
void init_buffers();
void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Mode-13h screen memory (physical 0xA0000).
uint8_t* screen_memory();
// One block copy of the back buffer to the screen: a presented frame.
void present_back_buffer();
// One block fill of the screen memory / the back buffer with zero.
void clear_screen_memory();
void clear_back_buffer();

// out[k] = table[index[k]] for k < count: eight look-ups to each store of eight bytes.
template <typename Index>
inline void gather_bytes(uint8_t* out, const uint8_t* table, const Index* index, int32_t count) {
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint8_t eight[8];
        for (int32_t e = 0; e < 8; ++e) eight[e] = table[index[k + e]];
        std::memcpy(out + k, eight, 8);
    }
    for (; k < count; ++k) out[k] = table[index[k]];
}
