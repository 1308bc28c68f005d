// The virtual PC as the show sees it: the one header of platform/ that the show's code includes,
// with the sound kit's (platform/sound_kit.h).
//
// The show talks to it the way it would talk to a DOS machine under a DOS extender: I/O ports,
// interrupt vectors, cli/sti and hlt, the video BIOS and memory through DPMI, block moves into
// screen memory and the presented frame, DOS files, the console and exit. Nothing else: what
// main and the tests drive is platform/machine.h, and everything about the host (SDL2, threads,
// files, clocks) stays behind platform/host/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- I/O ports ----------------------------------------------------------------------------
// 0x20 interrupt controller (end of interrupt), 0x60 keyboard data, 0x3C7/0x3C8/0x3C9 the VGA
// DAC, 0x3DA input status (bit 3: vertical retrace).
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// ---- Interrupts ---------------------------------------------------------------------------
using InterruptHandler = void (*)();
InterruptHandler dos_get_vect(int vector);              // DOS function 35h
void dos_set_vect(int vector, InterruptHandler handler); // DOS function 25h
void disable_interrupts();                               // cli
void enable_interrupts();                                // sti
// hlt: lets time pass until an interrupt or a display event may have changed what a wait
// loop reads. Wait loops call it between two reads of their counter or port.
void cpu_halt();

// ---- DPMI: the video BIOS and memory ------------------------------------------------------
// Register block of DPMI function 0300h (simulate a real-mode interrupt).
struct DpmiRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
// DPMI 0300h: int 10h (video BIOS; function 00h sets modes 03h and 13h).
int dpmi_simulate_real_mode_interrupt(int interrupt, DpmiRegs& regs);
// The first megabyte, reached through the flat data selector: 0xA0000 is mode-13h screen memory.
uint8_t* conventional_memory(uint32_t physical_address);
constexpr uint32_t VGA_MEMORY = 0xA0000;
// 0100h: a block of conventional memory of `paragraphs` × 16 bytes; its real-mode segment and a
// selector to free it with. Returns 0 on success.
int dpmi_allocate_dos_memory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
int dpmi_free_dos_memory(uint16_t selector);  // 0101h
// 0800h: maps a physical address range; the program reaches it at *linear.
int dpmi_map_physical(uint32_t physical, uint32_t size, uint8_t** linear);

// ---- Block moves and the presented frame --------------------------------------------------
// "rep movsd" / "rep stosd". A move into screen memory that fills a whole frame is a presented
// frame: the display takes at most one of those per refresh.
void rep_movsd(void* destination, const void* source, uint32_t dwords);
void rep_stosd(void* destination, uint32_t value, uint32_t dwords);
// A frame drawn in place in screen memory (rather than moved there whole) is presented here,
// under the same rule.
void present_in_place();
// The frame that the next presented move brings, drawn finer: `width` × `height` palette indices
// (rows of `width` bytes; at most 1280×800), of which the moved 320×200 frame is a reduction. The
// display shows it in place of the screen memory, through the same DAC, for as long as the screen
// memory holds the frame that came with it; the show reads back, fades and times the 320×200 mode
// as ever. Copied: the source may be drawn over at once.
constexpr int FINER_FRAME_MAX_W = 1280, FINER_FRAME_MAX_H = 800;
void hand_finer_frame(const uint8_t* pixels, int width, int height);

// ---- DOS: files, console and exit ---------------------------------------------------------
// Opens an asset by its DOS path ("textures\\nuv.gif"), relative to the data directory.
// Backslashes become the host's separator; a component that is missing is matched without
// regard to case. Same modes as fopen; for reading only a regular file opens (a folder fails
// with EISDIR, a FIFO or a device with EINVAL, without waiting).
FILE* dos_fopen(const char* dos_path, const char* mode);
// Direct console output (the credit line).
void console_write(const char* text);
// A line for the user on the standard error stream, at once (also while --from seeks): the
// progress line of a recording is taken off the terminal first.
void console_error(const char* text);
// Ends the program at once with this status, from any thread, without running destructors.
[[noreturn]] void dos_exit(int status);
