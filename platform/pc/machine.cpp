// The virtual PC itself: start, run, reset and stop, the I/O bus, memory, halt and block moves. Its clock
// (clock.cpp), its options (options.cpp) and its frame pacing (pacing.cpp) have rooms of their
// own, as each device has: pic.cpp (interrupt controller), pit.cpp (timer chip),
// keyboard_controller.cpp, vga.cpp, video_bios.cpp, sound_kit.cpp and dos.cpp (DOS files, the
// console and exit).
//
// One processor. The show's thread is the CPU: every interrupt handler runs on it, at a call into
// the machine, instead of the show's code. Every call services what fell due by now (a new
// refresh's picture, a screenshot, the interrupts, in order) before it does its own work.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/display.h"
#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"
#include "platform/viewer/window_picture.h"

namespace vpc {

Machine& M() {
    static Machine* m = new Machine;  // never destroyed: the program ends with _Exit
    return *m;
}

}  // namespace vpc

using namespace vpc;

// ---- start and stop -------------------------------------------------------------------------

void machine_start(const MachineOptions& options) {
    Machine& m = M();
    if (m.started) return;
    m.started = true;
    take_options(options);
    host_start();
    // A seek runs on the virtual clock, and a recording begins where it ends.
    const bool seek = seek_start(options);
    if (seek) m.virtual_clock = true;
    if (!seek) run_end_arm(0);
    if (options.record && !seek) recording_begin();
    pic_reset();
    osd_set_show(m.options);
    m.viewer.volume = options.volume;
    viewer_apply_volume();

    if (!options.headless) {
        window_picture_setup(options.shot_dir, m.shots.scale, options.scale);
        DisplaySettings settings;
        settings.fullscreen = options.fullscreen;
        settings.scale = options.scale;
        settings.window_w = options.window_w;
        settings.window_h = options.window_h;
        settings.into_window = options.into_window;
        settings.into_root = options.into_root;
        settings.keep_open = options.loop;
        DisplayOpen display = display_start(settings);
        m.window = display == DisplayOpen::OPENED;
        // A show that nobody sees is not played; a video needs no window.
        if (display == DisplayOpen::NO_DISPLAY && !options.record) {
            std::fprintf(stderr,
                         "lumo: no display found; --headless plays the show without a window, "
                         "--record FILE makes a video of it\n");
            dos_exit(1);
        }
        if (display == DisplayOpen::FAILED) {
            std::fprintf(stderr, "lumo: the video driver in SDL_VIDEODRIVER (%s) cannot be opened\n",
                         std::getenv("SDL_VIDEODRIVER"));
            dos_exit(1);
        }
        if (display == DisplayOpen::NO_WINDOW) {
            std::fprintf(stderr, "lumo: window 0x%lx: no such window\n", options.into_window);
            dos_exit(1);
        }
        if (display == DisplayOpen::NO_X11) {
            std::fprintf(stderr, "lumo: %s: only an X11 display has windows to draw into\n",
                         options.into_root ? "--root" : "--window-id");
            dos_exit(1);
        }
    }
}

namespace {
void (*show_reset)() = nullptr;
}

void machine_set_show_reset(void (*reset)()) { show_reset = reset; }

void machine_show_again() {
    restart_show();
    show_reset();
}

void machine_run_show(void (*entry)(), void (*reset)()) {
    machine_set_show_reset(reset);
    host_run_show(entry, machine_show_again);
}

void vpc::machine_reset_devices(Nanos moment) {
    Machine& m = M();
    // The clock: at 0, virtual, the show's clock not started.
    m.virtual_clock = true;
    m.virtual_now = 0;
    m.paused = false;
    m.step_until = NEVER;
    m.show_origin = NEVER;
    m.presented_refresh = -1;
    pic_reset();
    pit_reset();
    keyboard_reset(moment);
    vga_reset();
    video_bios_reset();
    std::fill(m.low_memory.begin(), m.low_memory.end(), 0);
    kit_reset();
}

bool machine_stop() {
    Machine& m = M();
    if (!m.started) return true;
    bool shots = report_untaken_shots();
    // The recording needs no display: it is finished first, whatever becomes of the window.
    bool recording = recording_finish();
    if (m.window) {
        m.window = false;
        display_stop();
    }
    return shots && recording && !window_picture_lost();
}

// ---- the I/O bus ----------------------------------------------------------------------------

uint8_t inportb(uint16_t port) {
    service(clock_now());
    switch (port) {
        case 0x60:
            return keyboard_port_read();
        case 0x3C9:
        case 0x3DA:
            return vga_port_read(port);
        default:
            return 0xFF;
    }
}

void outportb(uint16_t port, uint8_t value) {
    Machine& m = M();
    service(clock_now());
    if (m.trace) m.port_trace.push_back({port, value});
    switch (port) {
        case 0x20:
            pic_port_write(port, value);
            break;
        case 0x3C7:
        case 0x3C8:
        case 0x3C9:
            vga_port_write(port, value);
            break;
        default:
            break;
    }
}

void machine_trace_ports(bool on) { M().trace = on; }
size_t machine_port_trace(const PortWrite** writes) {
    *writes = M().port_trace.data();
    return M().port_trace.size();
}
void machine_clear_port_trace() { M().port_trace.clear(); }

// ---- halt, memory and block moves -----------------------------------------------------------

void cpu_halt() {
    // An interrupt that is already due is taken at once; otherwise the processor sleeps until
    // the next event. A seek back leaves the show here.
    if (!service(clock_now())) clock_step(NEVER);
    restart_if_asked();
}

uint8_t* conventional_memory(uint32_t physical_address) {
    return M().low_memory.data() + (physical_address & 0xFFFFF);
}

void rep_movsd(void* destination, const void* source, uint32_t dwords) {
    Machine& m = M();
    service(clock_now());
    // A move of a whole frame into the memory the CRT scans out is a presented frame.
    const Vga& v = m.vga;
    const bool frame = v.surface && destination == v.surface &&
                       static_cast<size_t>(dwords) * 4 >= static_cast<size_t>(v.surface_pitch) * v.surface_h;
    if (frame) pace_frame();
    std::memcpy(destination, source, static_cast<size_t>(dwords) * 4);
    if (frame) vga_frame_moved();
}

void rep_stosd(void* destination, uint32_t value, uint32_t dwords) {
    service(clock_now());
    uint32_t* d = static_cast<uint32_t*>(destination);
    for (uint32_t i = 0; i < dwords; ++i) d[i] = value;
    const Vga& v = M().vga;
    if (v.surface && destination == v.surface && value == 0 &&
        static_cast<size_t>(dwords) * 4 >= static_cast<size_t>(v.surface_pitch) * v.surface_h)
        seek_note_screen_cleared(clock_now());
}
