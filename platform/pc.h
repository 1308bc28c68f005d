// The virtual PC that the show runs on.
//
// The show talks to this layer the way it would talk to a DOS machine: I/O ports, interrupt
// vectors, the video BIOS through DPMI, block moves into screen memory, and a halt instruction
// for its wait loops. Everything about the host (SDL2, threads, files, clocks) stays behind it.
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

// ---- DPMI and the video BIOS --------------------------------------------------------------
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

// Block moves ("rep movsd" / "rep stosd"). A move into screen memory that fills a whole frame
// is a presented frame: the display takes at most one of those per refresh.
void rep_movsd(void* destination, const void* source, uint32_t dwords);
void rep_stosd(void* destination, uint32_t value, uint32_t dwords);
// A frame drawn in place in screen memory (rather than moved there whole) is presented here,
// under the same rule.
void present_in_place();

// ---- Files, console and exit --------------------------------------------------------------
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

// ---- The machine itself (not part of the PC: used by main, the kit and tests) -------------
// One part of the show, for --from: it begins once the show has cleared the whole screen
// `clears_before` times; `seconds` is its length when no key changes it (0: not known).
struct ShowPart {
    const char* name;
    int clears_before;
    double seconds;
};
struct MachineOptions {
    const char* data_dir = ".";
    bool headless = false;
    bool fast = false;       // virtual clock
    bool unpaced = false;
    bool fullscreen = false;
    bool sound_none = false;
    const char* keys = nullptr;      // "3.5:space,60:esc"
    const char* shot_at = nullptr;   // "1.5,20"
    const char* shot_dir = nullptr;
    const char* record = nullptr;    // video file; implies the virtual clock
    const char* from = nullptr;      // show time in seconds, or a part's name
    const ShowPart* parts = nullptr;
    int part_count = 0;
};
// Parses the key script and the screenshot list; returns false with a message in `error`.
bool machine_check_options(const MachineOptions& options, char* error, size_t error_size);
void machine_start(const MachineOptions& options);
// Tears everything down (window, audio) and finishes the recording. False when something that
// was asked for (a recording, a screenshot) was not written; stderr has said which.
bool machine_stop();
const MachineOptions& machine_options();
// The run is on the virtual clock (--fast or --record).
bool machine_virtual_clock();
// Seconds on the machine's clock (virtual or real) since machine_start.
double machine_time();
// Seconds since the show's own timer handler was installed (the clock of --keys and
// --shot-at); negative before that.
double machine_show_time();

// The timer chip, as the sound kit programs it: IRQ0 at `rate` interrupts per second
// (0 stops it).
void machine_set_timer_rate(double rate);
// Host key events, in set-1 scancodes: a press is sent as `code`, a release as `code | 0x80`;
// `extended` sends the 0xE0 prefix first (grey cursor keys).
void machine_key_event(uint8_t code, bool pressed, bool extended);

// Test hooks: the port traffic and the display as the virtual CRT sees it.
struct PortWrite { uint16_t port; uint8_t value; };
void machine_trace_ports(bool on);
size_t machine_port_trace(const PortWrite** writes);
void machine_clear_port_trace();
// The DAC's current 256 entries (6-bit components).
const uint8_t* machine_dac();
// The current video mode (0x03 or 0x13, or 0x101 for the 640x480 linear mode).
int machine_video_mode();
// Number of frames presented so far and of display refreshes passed.
uint64_t machine_presented_frames();
uint64_t machine_refresh_count();
// The last picture the display showed (RGB, width × height × 3); false if none yet.
bool machine_last_display(const uint8_t** rgb, int* width, int* height);

// ---- DPMI memory services -----------------------------------------------------------------
// 0100h: a block of conventional memory of `paragraphs` × 16 bytes; its real-mode segment and a
// selector to free it with. Returns 0 on success.
int dpmi_allocate_dos_memory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
int dpmi_free_dos_memory(uint16_t selector);  // 0101h
// 0800h: maps a physical address range; the program reaches it at *linear.
int dpmi_map_physical(uint32_t physical, uint32_t size, uint8_t** linear);

// Test hook: the video BIOS's VESA extension. version 0 takes the extension away. A mode with a
// fault is listed but its information call (4F01h) or its mode set (4F02h) fails.
enum VbeFault : uint8_t { VBE_FAULT_NONE, VBE_FAULT_INFO, VBE_FAULT_SET };
struct VbeModeSpec {
    uint16_t number, width, height;
    uint8_t bits_per_pixel;
    bool linear;
    VbeFault fault = VBE_FAULT_NONE;
};
void machine_configure_vbe(uint16_t version, const char* oem, const VbeModeSpec* modes, int count);
