// The virtual PC: its clock, start and stop, options, the I/O bus, memory, halt and block moves.
// The devices each have their file: pic.cpp (interrupt controller), pit.cpp (timer chip),
// keyboard_controller.cpp, vga.cpp, screenshots.cpp; host.cpp is what the host gives them.
//
// One processor. The show's thread is the CPU: every interrupt handler runs on it, at a call into
// the machine, instead of the show's code. The clock decides when things fall due; its two kinds
// differ only in where "now" comes from and how time passes. In real time "now" is the host's
// steady clock and a halt sleeps until the next event (a timer interrupt, a retrace edge, the
// start of a refresh, a scripted key, a screenshot) or until host input arrives. On the virtual
// clock (--fast) time moves only when the show halts or paces a frame, straight to the next
// event, so the same run gives the same frames.
//
// The viewer's pause stops "now" wherever it comes from: the processor then sleeps until the
// viewer goes on, asks for a step (the clock then runs on to the next refresh) or presses a key.
// --from (seek.cpp) runs the virtual clock up to its moment and then, in a run in real time,
// lets the host's clock go on from there.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/host/display.h"
#include "platform/host/encoder.h"
#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"
#include "platform/viewer/window_picture.h"

namespace vpc {

Machine& M() {
    static Machine* m = new Machine;  // never destroyed: the program ends with _Exit
    return *m;
}

// ---- time ---------------------------------------------------------------------------------

Nanos clock_now() {
    Machine& m = M();
    if (m.paused) return m.paused_at;
    return m.virtual_clock ? m.virtual_now : host_now() - m.host_offset;
}

namespace {
void publish_pause() {
    Machine& m = M();
    host_publish_pause(m.paused, m.show_origin == NEVER ? 0.0 : to_seconds(m.paused_at - m.show_origin));
    if (m.window) display_wake();  // the window's title tells the pause
}

// The pause and the steps that the viewer asked for since the last machine call; true if there
// were any.
bool take_viewer_requests() {
    Machine& m = M();
    int toggles, steps;
    host_take_viewer_requests(&toggles, &steps);
    if (toggles == 0 && steps == 0) return false;
    if (seeking()) return false;  // nothing is shown yet
    for (; toggles > 0; --toggles) {
        if (!m.paused) {
            m.paused_at = clock_now();
            m.paused = true;
            m.step_until = NEVER;
            kit_hold_output(true);
        } else {
            // The clock goes on from where it stood.
            m.paused = false;
            if (m.virtual_clock)
                m.virtual_now = m.paused_at;
            else
                m.host_offset = host_now() - m.paused_at;
            kit_hold_output(false);
        }
        publish_pause();
    }
    for (; steps > 0 && m.paused; --steps) {
        Nanos from = m.step_until != NEVER && m.step_until > m.paused_at ? m.step_until : m.paused_at;
        m.step_until = refresh_start(refresh_index(from) + 1);
    }
    return true;
}

// Lets machine time pass until t: on the virtual clock at once, in real time by sleeping (less
// long if host input arrives first). While paused, the clock moves only through a step.
void clock_pass_until(Nanos t) {
    Machine& m = M();
    if (m.paused) {
        // (A signal cannot wake the sleep: Ctrl+C is looked for twenty times a second.)
        while (m.paused && (m.step_until == NEVER || m.paused_at >= m.step_until) && !host_input_waiting()) {
            host_sleep_until(host_now() + SECOND / 20);
            take_viewer_requests();
        }
        if (m.paused && m.step_until != NEVER && m.paused_at < m.step_until) {
            m.paused_at = std::min(std::max(m.paused_at, t), m.step_until);
            publish_pause();
        }
        return;
    }
    if (m.virtual_clock) {
        m.virtual_now = std::max(m.virtual_now, t);
        host_give_turn();
    } else if (t > clock_now()) {
        host_sleep_until(t + m.host_offset);
    } else {
        host_give_turn();
    }
}
}  // namespace

Nanos refresh_index(Nanos t) { return t * REFRESH_HZ / SECOND; }
Nanos refresh_start(Nanos k) { return (k * SECOND + REFRESH_HZ - 1) / REFRESH_HZ; }
bool in_retrace(Nanos t) { return t >= refresh_start(refresh_index(t) + 1) - RETRACE_NS; }
Nanos next_retrace_edge(Nanos t) {
    Nanos next = refresh_start(refresh_index(t) + 1);
    return in_retrace(t) ? next : next - RETRACE_NS;
}

double to_seconds(Nanos t) { return static_cast<double>(t) / SECOND; }

// ---- events -------------------------------------------------------------------------------

namespace {
// The earliest moment after `now` at which something may change what the show reads.
Nanos next_event_time(Nanos now) {
    Nanos next = std::min(next_retrace_edge(now), refresh_start(refresh_index(now) + 1));
    // An interrupt already due was delivered at this call, or cannot be now (interrupts off, a
    // handler running): time goes on to the next that falls due.
    Nanos timer = pit_next_due(), key = keyboard_next_due();
    if (timer > now) next = std::min(next, timer);
    if (key > now) next = std::min(next, key);
    next = std::min(next, seek_limit());
    Nanos shot = next_shot_time();
    if (shot > now) next = std::min(next, shot);
    return next;
}

// Lets time pass to the next event (never past `limit`) and services what falls due there.
void clock_step(Nanos limit) {
    Nanos next = std::min(limit, next_event_time(clock_now()));
    // During --from the show may be let go a stretch of refreshes to the same event further on,
    // with every interrupt on the way delivered at its time.
    Nanos far = limit == NEVER && seeking() ? seek_stretch(clock_now(), next) : next;
    while (clock_now() < far) {
        clock_pass_until(std::min(far, next_event_time(clock_now())));
        service(clock_now());
    }
    if (far > next) return;
    clock_pass_until(next);
    service(clock_now());
}
}  // namespace

bool service(Nanos now) {
    if (take_viewer_requests()) now = clock_now();
    seek_poll(now);
    vga_scan_out(now);
    if (!seeking()) write_due_shots(now);
    return pic_deliver_due(now);
}

// ---- options ------------------------------------------------------------------------------

bool parse_time(const std::string& text, Nanos* out, double* seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 1e6) return false;
    *out = static_cast<Nanos>(std::llround(v * 1e9));
    *seconds = v;
    return true;
}

std::vector<std::string> split(const char* text, char sep) {
    std::vector<std::string> parts;
    std::string s(text);
    size_t pos = 0;
    for (;;) {
        size_t next = s.find(sep, pos);
        parts.push_back(s.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return parts;
}

}  // namespace vpc

using namespace vpc;

namespace {
// How long the show will run, for the recorder's estimate of the time left: its usual length,
// or less when the key script ends it with Esc earlier.
double expected_show_length() {
    constexpr double USUAL = 166.0;
    for (const ScriptKey& k : M().keyboard.script)
        if (k.byte == 0x01) return std::min(USUAL, to_seconds(k.at));
    return USUAL;
}

// A recording that begins at --from has that much less of the show before it.
void start_recorder() {
    const double at = machine_show_time();
    if (!recorder_start(M().options.record, std::max(0.0, expected_show_length() - std::max(0.0, at)))) {
        std::fflush(nullptr);
        std::_Exit(2);
    }
}
}  // namespace

void vpc::machine_seek_finished() {
    Machine& m = M();
    // A screenshot before the moment sought cannot be had.
    const Screenshots& sh = m.shots;
    if (sh.next < sh.list.size() && m.show_origin + sh.list[sh.next].at < m.virtual_now) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumo: --shot-at %.2f comes before the --from moment (%.2f s)\n",
                     to_seconds(sh.list[sh.next].at), to_seconds(m.virtual_now - m.show_origin));
        std::fflush(nullptr);
        std::_Exit(2);
    }
    if (m.options.record) start_recorder();
    if (!m.options.fast) {
        // Real time from here: the host's clock goes on from where the virtual one stands.
        m.host_offset = host_now() - m.virtual_now;
        m.virtual_clock = false;
        kit_hold_output(false);
    }
    vga_show_on_display();
}

// ---- the machine --------------------------------------------------------------------------

bool machine_check_options(const MachineOptions& options, char* error, size_t error_size) {
    std::string message;
    std::vector<ScriptKey> keys;
    std::vector<Shot> shots;
    if (options.keys && !parse_keys(options.keys, &keys, &message)) {
    } else if (options.shot_at && !parse_shots(options.shot_at, &shots, &message)) {
    } else if (options.shot_dir && !options.shot_at) {
        message = "--shot-dir needs --shot-at";
    } else if (options.shot_at && !check_shot_files(options.shot_dir, shots, &message)) {
    } else if (options.record && !ffmpeg_available()) {
        message = "--record needs ffmpeg (Debian package ffmpeg)";
    } else if (options.record && options.unpaced) {
        message = "--record takes every refresh; it cannot be unpaced";
    } else if (options.record && !recorder_check_output(options.record, &message)) {
    } else if (options.from && !parse_from(options.from, options, &message)) {
    } else if (options.from && options.shot_at && !shots_after_from(options.from, shots, &message)) {
    } else {
        return true;
    }
    std::snprintf(error, error_size, "%s", message.c_str());
    return false;
}

void machine_start(const MachineOptions& options) {
    Machine& m = M();
    if (m.started) return;
    m.started = true;
    m.options = options;
    m.data_dir = options.data_dir ? options.data_dir : ".";
    m.options.data_dir = m.data_dir.c_str();
    m.shots.dir = options.shot_dir ? options.shot_dir : (options.shot_at ? "." : "");
    m.options.shot_dir = m.shots.dir.c_str();
    m.options.keys = nullptr;
    m.options.shot_at = nullptr;
    std::string ignored;
    if (options.keys) parse_keys(options.keys, &m.keyboard.script, &ignored);
    if (options.shot_at) parse_shots(options.shot_at, &m.shots.list, &ignored);
    m.virtual_clock = options.fast || options.record;
    m.options.fast = m.virtual_clock;
    m.options.from = nullptr;
    host_start();
    // A seek runs on the virtual clock, and a recording begins where it ends.
    const bool seek = seek_start(options);
    if (seek) m.virtual_clock = true;
    if (options.record && !seek) start_recorder();
    m.paced = !options.unpaced;
    for (auto& v : m.pic.vectors) v = nullptr;
    m.pic.vectors[8] = bios_timer;
    m.pic.vectors[9] = bios_keyboard;

    if (!options.headless) {
        DisplayOpen display = display_start(options.fullscreen);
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
    }
}

bool machine_stop() {
    Machine& m = M();
    if (!m.started) return true;
    bool shots = report_untaken_shots();
    // The recording needs no display: it is finished first, whatever becomes of the window.
    bool recording = recorder_finish();
    if (m.window) {
        m.window = false;
        display_stop();
    }
    return shots && recording && !window_picture_lost();
}

const MachineOptions& machine_options() { return M().options; }
bool machine_virtual_clock() { return M().options.fast; }

void machine_toggle_pause() { host_request_pause_toggle(); }
void machine_step_refresh() { host_request_step(); }
bool machine_paused(double* show_time) { return host_paused(show_time); }
double machine_time() { return to_seconds(clock_now()); }
double machine_show_time() {
    Nanos origin = M().show_origin;
    if (origin == NEVER) return -1.0;
    return to_seconds(clock_now() - origin);
}

void machine_trace_ports(bool on) { M().trace = on; }
size_t machine_port_trace(const PortWrite** writes) {
    *writes = M().port_trace.data();
    return M().port_trace.size();
}
void machine_clear_port_trace() { M().port_trace.clear(); }
uint64_t machine_presented_frames() { return M().presents; }
uint64_t machine_refresh_count() { return static_cast<uint64_t>(refresh_index(clock_now())); }

// ---- the PC ---------------------------------------------------------------------------------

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

void cpu_halt() {
    // An interrupt that is already due is taken at once; otherwise the processor sleeps until
    // the next event.
    if (service(clock_now())) return;
    clock_step(NEVER);
}

uint8_t* conventional_memory(uint32_t physical_address) {
    return M().low_memory.data() + (physical_address & 0xFFFFF);
}

namespace {
// At most one presented frame per refresh: a second one in the same refresh waits for the next.
void pace_frame() {
    Machine& m = M();
    // The virtual clock of a seek moves only when frames are paced, --unpaced or not.
    if (m.paced || seeking()) {
        Nanos k = refresh_index(clock_now());
        if (k == m.presented_refresh) {
            Nanos next = seeking() ? seek_stretch(clock_now(), refresh_start(k + 1)) : refresh_start(k + 1);
            while (clock_now() < next) clock_step(next);
            k = refresh_index(clock_now());
        }
        m.presented_refresh = k;
    }
    m.presents++;
    host_give_turn();
}
}  // namespace

void present_in_place() {
    service(clock_now());
    pace_frame();
}

void rep_movsd(void* destination, const void* source, uint32_t dwords) {
    Machine& m = M();
    service(clock_now());
    // A move of a whole frame into the memory the CRT scans out is a presented frame.
    const Vga& v = m.vga;
    if (v.surface && destination == v.surface &&
        static_cast<size_t>(dwords) * 4 >= static_cast<size_t>(v.surface_pitch) * v.surface_h)
        pace_frame();
    std::memcpy(destination, source, static_cast<size_t>(dwords) * 4);
}

void rep_stosd(void* destination, uint32_t value, uint32_t dwords) {
    service(clock_now());
    uint32_t* d = static_cast<uint32_t*>(destination);
    for (uint32_t i = 0; i < dwords; ++i) d[i] = value;
    const Vga& v = M().vga;
    if (seeking() && v.surface && destination == v.surface && value == 0 &&
        static_cast<size_t>(dwords) * 4 >= static_cast<size_t>(v.surface_pitch) * v.surface_h)
        seek_note_screen_cleared(clock_now());
}
