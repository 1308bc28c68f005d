// Frame buffers and screen tables of the 320x200 mode, and the finer raster of the 3D scenes.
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

// The 3D scenes may be drawn at N×320 by N×200 (N = hires_factor, 1, 2 or 4): the same scenes
// on a finer raster. Everything else is drawn at 320×200 into the first SCREEN_BYTES of the
// back buffer, rows of SCREEN_W bytes, whatever N is.
constexpr int32_t HIRES_MAX = 4;
constexpr int32_t RASTER_MAX_W = HIRES_MAX * SCREEN_W;            // 1280
constexpr int32_t RASTER_MAX_H = HIRES_MAX * SCREEN_H;            // 800
constexpr int32_t RASTER_MAX_BYTES = RASTER_MAX_W * RASTER_MAX_H;  // 1024000

extern int32_t hires_factor;   // N; 1 by default, set once before the scenes
extern int32_t raster_width;   // N × SCREEN_W: bytes per row of the scenes' frame
extern int32_t raster_height;  // N × SCREEN_H: its rows
extern int32_t raster_bytes;   // raster_width × raster_height

// Sets N (1, 2 or 4; false, and nothing changed, for any other) and the raster's size, and builds
// row_offset for it.
bool set_hires_factor(int32_t n);

extern uint8_t back_buffer[RASTER_MAX_BYTES];
extern uint8_t aux_buffer[SCREEN_BYTES];
extern uint8_t picture_pages[PICTURE_PAGES * SCREEN_BYTES];
extern uint8_t* back_buffer_ptr;
extern uint8_t* aux_buffer_ptr;
extern uint8_t* picture_pages_base;
extern uint8_t* picture_page_ptr[PICTURE_PAGES];
// Row starts: entry y is raster_width × y for the raster's rows (SCREEN_W × y at N = 1); the
// finale rewrites entries 0..479 for its rows of 640 bytes.
extern int32_t row_offset[RASTER_MAX_H];
extern uint8_t* raster_target;

void build_row_offsets();
void init_buffers();
void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Mode-13h screen memory (physical 0xA0000).
uint8_t* screen_memory();
// One block copy of the back buffer to the screen: a presented frame. At N > 1 the screen,
// which is 320×200, gets the frame reduced to it in reduced_frame (the top-left pixel of each N×N
// block), copied the same way, and the display is handed the whole N×320 by N×200 frame with it
// (hand_finer_frame), which it shows while the screen holds the reduced one.
extern uint8_t reduced_frame[SCREEN_BYTES];
void present_back_buffer();
// One block fill of the screen memory with zero / of the back buffer's raster_bytes with zero.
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

// For the show run again from its start: the buffers and their pointers, as a fresh process has them.
void reset_frame_buffers_state();
