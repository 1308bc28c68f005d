// The machine as main, the tests and the hosts drive it: not part of the PC that the show sees
// (platform/pc.h), but what is around it. The options of a run and the parts of the show that
// main knows, start, run and stop, the machine's two clocks, the timer rate, the key events and
// the viewer's commands that a host hands over, and the hooks of the tests: the port traffic,
// the DAC, the video mode and the frames as the virtual CRT sees them, and the video BIOS's
// faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/viewer/picture_scale.h"

// ---- The run ------------------------------------------------------------------------------
// One part of the show, for --from and the viewer: it begins once the show has cleared the whole
// screen `clears_before` times; `seconds` is its length when no key changes it (0: not known, or
// not one to run through a stretch at a time), `starts` the show time at which it begins then.
// `name` is the one --from takes ("scene1"), `title` the one the viewer shows ("scene 1").
struct ShowPart {
    const char* name;
    const char* title;
    int clears_before;
    double seconds;
    double starts;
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
    // Another program's window to draw into instead of a window of our own (a screensaver's:
    // X11 only), by its id, or the root window; it is never moved, resized, retitled or mapped.
    unsigned long into_window = 0;
    bool into_root = false;
    // The show plays again and again: each time it ends by itself it runs again from its start
    // (as a seek back to it), until an Esc, a signal or a lost display ends it.
    bool loop = false;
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
    // The viewer's volume on the host's audio output, 0 to 100 (the show's own volume apart), and
    // the output by its name (null: the host's default).
    int volume = 100;
    const char* audio_device = nullptr;
    // The show: its parts, for --from, and how long it runs when no key ends it, for a
    // recording's estimate of the time left (0: not known).
    const ShowPart* parts = nullptr;
    int part_count = 0;
    double show_seconds = 0;
};
// Checks the options and how they go together (the clock and the pacing, --loop and a run's
// end, the key script, the screenshots, the recording); returns false with a message in `error`.
bool machine_check_options(const MachineOptions& options, char* error, size_t error_size);
// A size as the user writes it, WIDTHxHEIGHT ("1280x960", also with X): its two numbers, in
// whatever range (each option has its own); false when the text is not of that form.
bool parse_size(const char* text, int* width, int* height);
void machine_start(const MachineOptions& options);
// Runs the show: calls its entry, which ends the program (dos_exit). A seek back re-runs it from
// the start: the machine resets its devices (the host's window and audio output stay open),
// `reset` puts the show's own state back to what a fresh process has, and the entry is called
// again; how the show's stack is left from inside the machine call that was under way is the
// host's (platform/host/clock_input.h).
[[noreturn]] void machine_run_show(void (*entry)(), void (*reset)());
// The page's engine, whose waits unwind to the browser (Asyncify) through direct calls only,
// calls the show's entry itself: first machine_set_show_reset(reset), then the entry; when a
// seek back has left the show's stack, the page calls machine_show_again() and the entry again.
void machine_set_show_reset(void (*reset)());
void machine_show_again();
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
// The viewer's commands: what a host posts from the viewer's keys (the window, the page) and
// --keys scripts by name, which the machine takes at its next call, on the show's processor.
// The show sees none of them.
enum ViewerCommand : int {
    VIEWER_PAUSE = 0,          // pause or go on: the clock, and with it the show, its timer, the
                               // music and the picture, stands still (Pause, F9; "pause")
    VIEWER_STEP = 1,           // while paused: one refresh on (.; "step")
    VIEWER_STEP_BACK = 2,      // while paused: one refresh back (,; "step_back")
    VIEWER_SEEK = 3,           // `argument` seconds on, or back when negative ([ ] { }; "seek+5")
    VIEWER_PART_PREVIOUS = 4,  // to the start of this part, or of the one before within 2 s of
                               // this one's start (Page Up; "pgup")
    VIEWER_PART_NEXT = 5,      // to the start of the next part; after the last, the show's end
                               // (Page Down; "pgdn")
    VIEWER_START = 6,          // to the start of the show (Home; "home")
    VIEWER_VOLUME_DOWN = 7,    // the viewer's volume by 10 % (9, 0; "volume_down", "volume_up")
    VIEWER_VOLUME_UP = 8,
    VIEWER_MUTE = 9,           // mute or unmute (m; "mute")
    VIEWER_OSD = 10,           // the on-screen display stays on, or shows only on a viewer key or
                               // a seek again (Tab; "osd")
    VIEWER_HELP = 11,          // the help overlay opens or closes (F1; "help")
    // These two the host does itself, where the key is pressed (they need its window, its
    // pixels, or in a browser the key's own event); it posts them as well, and the machine takes
    // them as any viewer key (the on-screen display shows).
    VIEWER_SCREENSHOT = 12,    // F12
    VIEWER_FULLSCREEN = 13,    // F11, Alt+Enter
    VIEWER_COMMAND_COUNT
};
// From any thread. A command number out of range is ignored.
void machine_viewer_command(int command, double argument);
// Whether the machine stands still by the viewer's pause, and the show time at which it does: as
// the window's title and the on-screen display tell it (from any thread).
bool machine_paused(double* show_time);
// The host's audio outputs by name, for --audio-device; false when the host has no audio.
bool machine_audio_devices(std::vector<std::string>* names);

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
