// The machine's state: what the devices of the virtual PC and the viewer's controls share, and
// what the devices call in each other. Only the machine's own files (platform/pc/ and
// platform/viewer/) include this. Nothing here knows of threads: the devices run on the show's
// thread only, and what comes from other host threads arrives through the host's clock and input
// (platform/host/clock_input.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/clock_input.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace vpc {

constexpr Nanos SECOND = 1000000000;
constexpr int REFRESH_HZ = 70;
// The vertical blank at the end of every refresh: the retrace bit is set during it.
constexpr Nanos RETRACE_NS = SECOND / 700;
constexpr Nanos NEVER = INT64_MAX;
// How long a scripted or host-requested key is held.
constexpr Nanos KEY_HOLD = SECOND / 10;
// Esc's set-1 scancode, the key that ends the show (its release: SCANCODE_ESC | 0x80).
constexpr uint8_t SCANCODE_ESC = 0x01;

// The interrupt controller and the processor's interrupt flag.
struct Pic {
    InterruptHandler vectors[256]{};
    InterruptHandler kit_timer = nullptr;
    bool interrupt_flag = true;  // cli clears it, sti sets it
    bool in_handler = false;     // handlers here are called, not nested
};

// Channel 0 of the timer chip.
struct Pit {
    Nanos period = 0;  // 0: stopped
    Nanos next = NEVER;
};

struct ScriptKey {
    Nanos at;  // show time
    uint8_t byte;
    bool given = true;  // of --keys; else a key of an earlier run given again after a seek back
};

struct KeyboardController {
    uint8_t port60 = 0;
    bool show_keyboard = false;  // the show's own handler is installed
    std::vector<ScriptKey> given;   // --keys, sorted by time
    std::vector<ScriptKey> script;  // what this run sends at show times: --keys and the keys given again
    size_t script_next = 0;
    Nanos escape_release_at = NEVER;  // show time of the release of a host-requested Esc
    bool escape_sent = false;  // the show was sent an Esc in this run (it ends the runs of --loop)
    // Every byte the show's handler was sent in this run, at its show time; `given` as the
    // script entry it came from, false for a host key (the window's, Ctrl+C's Esc).
    std::vector<ScriptKey> log;
};

// A viewer command of --keys ("40:seek+5").
struct ScriptCommand {
    Nanos at;  // show time
    int command;
    double argument;
};

// What the viewer set, which the show never sees; it stays as it is when the show runs again.
struct Viewer {
    std::vector<ScriptCommand> script;  // sorted by time
    size_t script_next = 0;             // taken in order, once, whatever seeks come between
    int volume = 100;                   // the viewer's volume, 0 to 100
    bool muted = false;
};

struct Vga {
    uint8_t dac[768]{};
    int dac_write = 0, dac_write_part = 0, dac_read = 0, dac_read_part = 0;
    int video_mode = 3;
    // What the CRT scans out: set by the video BIOS at every mode change.
    const uint8_t* surface = nullptr;  // null: text mode
    int surface_w = 0, surface_h = 0, surface_pitch = 0;
    // The picture of the last refresh that was taken, and as RGB for a screenshot.
    Nanos last_sample_refresh = -1;
    std::vector<uint8_t> sample_rgb;
    int sample_w = 0, sample_h = 0;
    bool have_sample = false;
    bool sample_rgb_made = false;  // sample_rgb is that picture
    // What that picture was made of: a refresh that scans out the same is the same picture.
    bool sample_known = false;  // false after a mode change
    std::vector<uint8_t> sample_pixels;
    uint8_t sample_dac[768]{};
    // The finer frame (hand_finer_frame): the one handed for the next presented move, and the one
    // that came with the last, with the screen memory's 320×200 frame that it stands for. The CRT
    // shows it while the screen memory still holds that frame.
    std::vector<uint8_t> finer_next, finer, finer_screen;
    int finer_next_w = 0, finer_next_h = 0, finer_w = 0, finer_h = 0;
    bool finer_handed = false;  // finer_next waits for its move
    bool finer_held = false;    // finer and finer_screen hold a frame
};

struct Shot {
    Nanos at;  // show time
    std::string name;
};

struct Screenshots {
    std::string dir;  // --shot-dir, else "." (set whenever --shot-at is given)
    int scale = 0;  // --shot-scale: N times the picture's width at 4:3 (0: the picture as it is)
    std::vector<Shot> list;  // sorted
    size_t next = 0;
    bool failed = false;  // one could not be written
    // Each screenshot (sized with the list): taken (written, or named as not written) in this run
    // or an earlier one of the same program (a run again from the start, --loop), and passed by a
    // seek on since.
    std::vector<bool> taken, passed;
};

struct Machine {
    MachineOptions options;
    std::string data_dir;
    bool started = false;
    bool virtual_clock = false;
    bool paced = true;
    bool window = false;

    // Clock.
    Nanos virtual_now = 0;
    Nanos host_offset = 0;  // in real time, machine time is host time less this
    // The viewer's pause: the clock stands at paused_at, or runs on to step_until (a step).
    bool paused = false;
    Nanos paused_at = 0;
    Nanos step_until = NEVER;
    Nanos show_origin = NEVER;  // when the show's own timer handler was installed

    Pic pic;
    Pit pit;
    KeyboardController keyboard;
    Vga vga;
    Screenshots shots;
    Viewer viewer;

    std::vector<uint8_t> low_memory = std::vector<uint8_t>(0x110000);
    Nanos presented_refresh = -1;
    uint64_t presents = 0;

    // Test hooks.
    bool trace = false;
    std::vector<PortWrite> port_trace;
};

Machine& M();  // (machine.cpp)

// ---- the clock (clock.cpp) ----------------------------------------------------------------
// The one place "now" comes from: the virtual clock's count, or the host's steady clock.
Nanos clock_now();
Nanos refresh_index(Nanos t);
// Start of refresh k (the end of the retrace before it).
Nanos refresh_start(Nanos k);
bool in_retrace(Nanos t);
// The next moment after t at which the retrace bit changes.
Nanos next_retrace_edge(Nanos t);
double to_seconds(Nanos t);
// Lets time pass to the next event (never past `limit`) and services what falls due there.
void clock_step(Nanos limit);
// Every machine call: takes the viewer's commands and the picture of a new refresh, writes due
// screenshots and delivers the interrupts that fell due by `now`, in order. True if a handler ran.
bool service(Nanos now);
// From the virtual clock to real time: the host's clock goes on from where the virtual one stands.
void clock_go_on_in_real_time();

// ---- the options (options.cpp) ------------------------------------------------------------
// A time in seconds as the user writes it ("40.2", "1e-9"), in whole nanoseconds.
bool parse_time(const std::string& text, Nanos* out, double* seconds);
std::vector<std::string> split(const char* text, char sep);
// Keeps the run's options (checked before, by machine_check_options) in the machine.
void take_options(const MachineOptions& options);

// ---- start and run (machine.cpp) ----------------------------------------------------------
// The devices back to where machine_start leaves them, for the show run again from its start:
// the clock at 0 on the virtual clock, the interrupt controller and its vectors, the timer, the
// keyboard controller (its script: --keys and the keys of this run before `moment`, a show time,
// given again), the VGA, the video BIOS and its DOS memory, and the sound kit's module state.
// The host's window and audio output stay as they are.
void machine_reset_devices(Nanos moment);

// ---- the frame pacing (pacing.cpp) --------------------------------------------------------
// A frame is presented: at most one per refresh (unless unpaced).
void pace_frame();

// ---- the interrupt controller (pic.cpp) ---------------------------------------------------
void bios_timer();
void bios_keyboard();
// Delivers what fell due by `now`, in order of time (IRQ0 first at the same moment), while the
// interrupt flag is set and no handler runs. True if a handler ran.
bool pic_deliver_due(Nanos now);
void pic_port_write(uint16_t port, uint8_t value);
void pic_reset();  // the vectors of the BIOS, interrupts on

// ---- the timer chip (pit.cpp) -------------------------------------------------------------
Nanos pit_next_due();  // NEVER when stopped
void pit_acknowledge();  // the interrupt that fell due at pit_next_due() is delivered
void pit_reset();        // stopped

// ---- the keyboard controller (keyboard_controller.cpp) -------------------------------------
uint8_t keyboard_port_read();
// Takes the host's input that arrived (key bytes, an Esc request) at machine time `now`.
void keyboard_take_host_input(Nanos now);
// The machine time of the next byte the keyboard sends (host bytes: at once), and that byte.
Nanos keyboard_next_due();
uint8_t keyboard_send();  // latches the byte into port 0x60
// The keys of --keys, and its viewer commands ("40:seek+5", "60:pgup").
bool parse_keys(const char* text, std::vector<ScriptKey>* keys, std::vector<ScriptCommand>* commands,
                std::string* error);
// Nothing sent, nothing waiting; the script is --keys and the host keys of the log before
// `moment` (show time), and the log starts anew.
void keyboard_reset(Nanos moment);

// ---- the VGA (vga.cpp) --------------------------------------------------------------------
uint8_t vga_port_read(uint16_t port);
void vga_port_write(uint16_t port, uint8_t value);
// Takes the picture of the refresh that began last (if that has not been done yet).
void vga_scan_out(Nanos now);
// A whole frame was moved into the screen memory: a finer frame handed for it comes with it.
void vga_frame_moved();
void vga_reset();  // text mode, a black DAC, no picture taken
// The video BIOS's state (no mode of its own, its DOS memory all free, the video memory
// cleared; the modes a test configured stay), and the DOS memory (video_bios.cpp).
void video_bios_reset();

}  // namespace vpc

// ---- what the devices tell each other, outside the PC's own calls ---------------------------
// The sound kit's own timer handler, so that the machine can tell it from the show's (pic.cpp).
void machine_set_kit_timer_handler(InterruptHandler handler);
// The video BIOS tells the CRT what to scan out (null surface: text mode, no picture), and loads
// the DAC (vga.cpp).
void machine_set_video_mode(int mode, const uint8_t* surface, int width, int height, int pitch);
uint8_t* machine_dac_entries();
// The sound kit's output on the host's audio device is held (a seek, the viewer's pause) or goes
// on; while held, the timer's ticks move the music on without a sound (sound_kit.cpp).
void kit_hold_output(bool held);
// The kit as before the show's first call, its modules freed; the host's output stays open, and
// the show's next detection finds the device it chose before without asking.
void kit_reset();
