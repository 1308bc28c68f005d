// The state the devices of the virtual PC share, and what they call in each other. Only the
// machine's own files (machine.cpp, pic.cpp, pit.cpp, keyboard_controller.cpp, vga.cpp,
// screenshots.cpp) include this.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine_internal.h"
#include "platform/pc.h"

namespace vpc {

using Nanos = int64_t;
constexpr Nanos SECOND = 1000000000;
constexpr int REFRESH_HZ = 70;
// The vertical blank at the end of every refresh: the retrace bit is set during it.
constexpr Nanos RETRACE_NS = SECOND / 700;
constexpr Nanos NEVER = INT64_MAX;

struct ScriptKey {
    double at;  // seconds of show time
    uint8_t byte;
};

struct Shot {
    double at;
    std::string name;
};

struct Machine {
    MachineOptions options;
    std::string data_dir, shot_dir;
    bool started = false;
    bool virtual_clock = false;
    bool paced = true;

    // Clock.
    std::chrono::steady_clock::time_point epoch;
    Nanos virtual_now = 0;
    std::atomic<Nanos> show_origin{NEVER};

    // Interrupts. `cpu` is held while a handler runs and while the show has interrupts off.
    std::recursive_mutex cpu;
    std::atomic<InterruptHandler> vectors[256]{};
    InterruptHandler kit_timer = nullptr;
    std::atomic<bool> show_keyboard{false};

    // Timer chip.
    std::mutex timer_mutex;
    Nanos timer_period = 0;  // 0: stopped
    Nanos next_timer = NEVER;

    // Keyboard controller.
    std::mutex key_mutex;
    std::deque<uint8_t> host_bytes;
    std::vector<ScriptKey> script;  // sorted by time
    size_t script_next = 0;
    uint8_t port60 = 0;
    std::atomic<bool> sigint{false};
    double sigint_release_at = -1;

    // Real-time interrupt thread.
    std::thread pic_thread;
    std::mutex pic_mutex;
    std::condition_variable pic_wake;
    std::condition_variable halt_wake;
    std::atomic<bool> pic_running{false};
    std::atomic<uint64_t> irq_count{0};

    // VGA.
    std::vector<uint8_t> low_memory = std::vector<uint8_t>(0x110000);
    uint8_t dac[768]{};
    int dac_write = 0, dac_write_part = 0, dac_read = 0, dac_read_part = 0;
    std::atomic<int> video_mode{3};
    // What the CRT scans out: set by the video BIOS at every mode change.
    const uint8_t* surface = nullptr;  // null: text mode
    int surface_w = 0, surface_h = 0, surface_pitch = 0;

    // Display.
    bool window = false;
    Nanos last_sample_refresh = -1;
    Nanos presented_refresh = -1;
    uint64_t presents = 0;
    std::vector<uint8_t> sample_rgb;
    int sample_w = 0, sample_h = 0;
    bool have_sample = false;
    std::vector<Shot> shots;  // sorted
    size_t shot_next = 0;

    // Test hooks.
    bool trace = false;
    std::vector<PortWrite> port_trace;
};

Machine& M();

// ---- the clock (machine.cpp) --------------------------------------------------------------
Nanos now_ns();
Nanos refresh_index(Nanos t);
// Start of refresh k (the end of the retrace before it).
Nanos refresh_start(Nanos k);
bool in_retrace(Nanos t);
// The next moment after t at which the retrace bit changes.
Nanos next_retrace_edge(Nanos t);
double to_seconds(Nanos t);
Nanos from_seconds(double s);
void virtual_advance_to(Nanos target);

// ---- options (machine.cpp) ----------------------------------------------------------------
bool parse_time(const std::string& text, double* out);
std::vector<std::string> split(const char* text, char sep);

// ---- the interrupt controller (pic.cpp) ---------------------------------------------------
void bios_timer();
void bios_keyboard();
void raise_irq0();
void raise_irq1(uint8_t byte);
void pic_port_write(uint16_t port, uint8_t value);

// ---- the keyboard controller (keyboard_controller.cpp) -------------------------------------
uint8_t keyboard_port_read();
// Key bytes due at machine time t: host bytes at once, script keys from their show time on.
// Returns the bytes in order; called with nothing locked.
void take_due_keys(Nanos t, std::vector<uint8_t>& out);
Nanos next_script_time();
void deliver_keys(Nanos t);
void on_sigint(int);
bool parse_keys(const char* text, std::vector<ScriptKey>* out, std::string* error);

// ---- the VGA (vga.cpp) --------------------------------------------------------------------
uint8_t vga_port_read(uint16_t port);
void vga_port_write(uint16_t port, uint8_t value);
// Called on the show's thread at every machine call that lets time pass: takes the picture of
// the refresh that began last (if that has not been done) and writes due screenshots.
void display_poll(Nanos t);

// ---- screenshots (screenshots.cpp) --------------------------------------------------------
bool parse_shots(const char* text, std::vector<Shot>* out, std::string* error);
// Writes the screenshots that fall due by show time `show_time`.
void write_due_shots(double show_time);
Nanos next_shot_time();

}  // namespace vpc
