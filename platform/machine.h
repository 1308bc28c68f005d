// The machine as main, the tests and the hosts drive it: not part of the PC that the show sees
// (platform/pc.h), but what is around it. The options of a run and the parts of the show that
// main knows, start and stop, the machine's two clocks, the timer rate, the key events and the
// viewer's pause that a host hands over, and the hooks of the tests: the port traffic, the DAC,
// the video mode and the frames as the virtual CRT sees them, and the video BIOS's faults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/viewer/picture_scale.h"

// ---- The run ------------------------------------------------------------------------------
// One part of the show, for --from: it begins once the show has cleared the whole screen
// `clears_before` times; `seconds` is its length when no key changes it (0: not known).
struct ShowPart {
    const char* name;
    int clears_before;
    double seconds;
};
// What main knows of the program and of the user's wishes; the machine knows nothing else.
struct MachineOptions {
    const char* data_dir = ".";
    bool headless = false;   // no window
    bool fast = false;       // virtual clock
    bool unpaced = false;
    bool fullscreen = false;
    // The window: how the picture is scaled to it, and its first size.
    PictureScale scale = PictureScale::SHARP;
    int window_w = 960, window_h = 720;
    // The sound kit may take the host's audio output as its device (and offer its set-up on a
    // terminal); otherwise it plays on its silent device.
    bool host_audio = false;
    const char* keys = nullptr;      // "3.5:space,60:esc"
    const char* shot_at = nullptr;   // "1.5,20"
    const char* shot_dir = nullptr;  // --shot-at's folder and F12's
    const char* record = nullptr;    // video file; implies the virtual clock
    const char* from = nullptr;      // show time in seconds, or a part's name
    // Captures as people see them, scaled as the window is (`scale`): screenshots at N times the
    // picture's width at 4:3 ("3"), and the recording's frame size ("1280x960").
    const char* shot_scale = nullptr;
    const char* record_size = nullptr;
    // The run ends at this show time, or so many seconds after it starts (at --from), as on Esc.
    const char* to = nullptr;
    const char* length = nullptr;
    // The 3D scenes' frames are hires × 320 by hires × 200 (1, 2 or 4): the largest picture of
    // the 320×200 mode, which a recording's frame holds.
    int hires = 1;
    // The show: its parts, for --from, and how long it runs when no key ends it, for a
    // recording's estimate of the time left (0: not known).
    const ShowPart* parts = nullptr;
    int part_count = 0;
    double show_seconds = 0;
};
// Parses the key script and the screenshot list; returns false with a message in `error`.
bool machine_check_options(const MachineOptions& options, char* error, size_t error_size);
void machine_start(const MachineOptions& options);
// Tears everything down (window, audio) and finishes the recording. False when something that
// was asked for (a recording, a screenshot) was not written; stderr has said which.
bool machine_stop();
const MachineOptions& machine_options();

// ---- Clocks and devices -------------------------------------------------------------------
// Seconds on the machine's clock (virtual or real) since machine_start.
double machine_time();
// Seconds since the show's own timer handler was installed (the clock of --keys and
// --shot-at); negative before that.
double machine_show_time();
// The timer chip, as the sound kit programs it: IRQ0 at `rate` interrupts per second
// (0 stops it).
void machine_set_timer_rate(double rate);

// ---- What a host hands over (from any thread) ---------------------------------------------
// Host key events, in set-1 scancodes: a press is sent as `code`, a release as `code | 0x80`;
// `extended` sends the 0xE0 prefix first (grey cursor keys).
void machine_key_event(uint8_t code, bool pressed, bool extended);
// The viewer's pause (Pause or F9 in the window): the machine's clock stands still, and with it
// the show, its timer, the music and the picture; `.` steps one refresh. The show sees no key.
void machine_toggle_pause();
void machine_step_refresh();
// Whether the machine stands still, and the show time at which it does.
bool machine_paused(double* show_time);

// ---- Test hooks ---------------------------------------------------------------------------
// The port traffic and the display as the virtual CRT sees it.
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

// Fault hook: the video BIOS's VESA extension. version 0 takes the extension away. A mode with a
// fault is listed but its information call (4F01h) or its mode set (4F02h) fails.
enum VbeFault : uint8_t { VBE_FAULT_NONE, VBE_FAULT_INFO, VBE_FAULT_SET };
struct VbeModeSpec {
    uint16_t number, width, height;
    uint8_t bits_per_pixel;
    bool linear;
    VbeFault fault = VBE_FAULT_NONE;
};
void machine_configure_vbe(uint16_t version, const char* oem, const VbeModeSpec* modes, int count);
