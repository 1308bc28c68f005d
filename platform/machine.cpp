// The virtual PC: its clock, start and stop, options, the I/O bus, memory, halt and block moves.
// The devices each have their file: pic.cpp (interrupt controller), pit.cpp (timer chip),
// keyboard_controller.cpp, vga.cpp, screenshots.cpp.
//
// Two clocks. In real time the machine clock is the host's steady clock; a host thread raises the
// timer and keyboard interrupts. On the virtual clock (--fast) time moves only when the show halts
// in a wait loop or presents a frame; every interrupt falls due on that clock and is raised on the
// show's own thread, so the same run gives the same frames.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/machine_state.h"

namespace vpc {

Machine& M() {
    static Machine* m = new Machine;  // never destroyed: handlers may run until _exit
    return *m;
}

// ---- time ---------------------------------------------------------------------------------

Nanos now_ns() {
    Machine& m = M();
    if (m.virtual_clock) return m.virtual_now;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m.epoch)
        .count();
}

Nanos refresh_index(Nanos t) { return t * REFRESH_HZ / SECOND; }
// Start of refresh k (the end of the retrace before it).
Nanos refresh_start(Nanos k) { return (k * SECOND + REFRESH_HZ - 1) / REFRESH_HZ; }
bool in_retrace(Nanos t) { return t >= refresh_start(refresh_index(t) + 1) - RETRACE_NS; }
// The next moment after t at which the retrace bit changes.
Nanos next_retrace_edge(Nanos t) {
    Nanos next = refresh_start(refresh_index(t) + 1);
    return in_retrace(t) ? next : next - RETRACE_NS;
}

double to_seconds(Nanos t) { return static_cast<double>(t) / SECOND; }
Nanos from_seconds(double s) { return static_cast<Nanos>(std::llround(s * SECOND)); }

// ---- the virtual clock ---------------------------------------------------------------------

// Moves the virtual clock to the earliest event after now (never past `limit`) and raises
// whatever falls due there.
void virtual_step(Nanos limit) {
    Machine& m = M();
    Nanos t = m.virtual_now;
    Nanos next = std::min(limit, next_retrace_edge(t));
    next = std::min(next, refresh_start(refresh_index(t) + 1));
    if (m.timer_period > 0) next = std::min(next, m.next_timer);
    next = std::min(next, next_script_time());
    Nanos shot = next_shot_time();
    if (shot > t) next = std::min(next, shot);
    if (next < t) next = t;
    m.virtual_now = next;
    display_poll(next);
    while (m.timer_period > 0 && m.next_timer <= m.virtual_now) {
        m.next_timer += m.timer_period;
        raise_irq0();
    }
    deliver_keys(m.virtual_now);
}

void virtual_advance_to(Nanos target) {
    Machine& m = M();
    while (m.virtual_now < target) virtual_step(target);
}

// ---- the real-time interrupt thread --------------------------------------------------------

void pic_loop() {
    Machine& m = M();
    while (m.pic_running.load()) {
        Nanos deadline;
        {
            std::lock_guard<std::mutex> lock(m.timer_mutex);
            deadline = m.timer_period > 0 ? m.next_timer : NEVER;
        }
        deadline = std::min(deadline, next_script_time());
        Nanos now = now_ns();
        deadline = std::min(deadline, now + SECOND / 20);  // Ctrl+C is looked at 20 times a second
        {
            std::unique_lock<std::mutex> lock(m.pic_mutex);
            bool pending;
            {
                std::lock_guard<std::mutex> kl(m.key_mutex);
                pending = !m.host_bytes.empty();
            }
            if (!pending && deadline > now)
                m.pic_wake.wait_until(lock, m.epoch + std::chrono::nanoseconds(deadline));
        }
        if (!m.pic_running.load()) break;
        now = now_ns();
        for (;;) {
            bool due = false;
            {
                std::lock_guard<std::mutex> lock(m.timer_mutex);
                if (m.timer_period > 0 && m.next_timer <= now) {
                    due = true;
                    m.next_timer += m.timer_period;
                    // After a stall, catch up by at most a quarter second of interrupts.
                    if (now - m.next_timer > SECOND / 4) m.next_timer = now + m.timer_period;
                }
            }
            if (!due) break;
            raise_irq0();
        }
        deliver_keys(now);
        m.halt_wake.notify_all();
    }
}

// ---- options ------------------------------------------------------------------------------

bool parse_time(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 1e6) return false;
    *out = v;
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

// ---- the machine --------------------------------------------------------------------------

bool machine_check_options(const MachineOptions& options, char* error, size_t error_size) {
    std::string message;
    std::vector<ScriptKey> keys;
    std::vector<Shot> shots;
    if (options.keys && !parse_keys(options.keys, &keys, &message)) {
    } else if (options.shot_at && !parse_shots(options.shot_at, &shots, &message)) {
    } else if (options.shot_dir && !options.shot_at) {
        message = "--shot-dir needs --shot-at";
    } else if (options.record && !ffmpeg_available()) {
        message = "--record needs ffmpeg (Debian package ffmpeg)";
    } else if (options.record && options.unpaced) {
        message = "--record takes every refresh; it cannot be unpaced";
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
    m.shot_dir = options.shot_dir ? options.shot_dir : (options.shot_at ? "." : "");
    m.options.shot_dir = m.shot_dir.c_str();
    m.options.keys = nullptr;
    m.options.shot_at = nullptr;
    std::string ignored;
    if (options.keys) parse_keys(options.keys, &m.script, &ignored);
    if (options.shot_at) parse_shots(options.shot_at, &m.shots, &ignored);
    m.virtual_clock = options.fast || options.record;
    m.options.fast = m.virtual_clock;
    if (options.record && !recorder_start(options.record)) {
        std::fflush(nullptr);
        std::_Exit(2);
    }
    m.paced = !options.unpaced;
    m.epoch = std::chrono::steady_clock::now();
    for (auto& v : m.vectors) v.store(nullptr);
    m.vectors[8].store(bios_timer);
    m.vectors[9].store(bios_keyboard);

    if (!options.headless) {
        m.window = display_start(options.fullscreen);
        if (!m.window) {
            // The music can still play on the host's audio output.
            std::fprintf(stderr, "lumo: no display could be opened; running without a window\n");
        }
    }
    ::signal(SIGINT, on_sigint);
    if (!m.virtual_clock) {
        m.pic_running.store(true);
        m.pic_thread = std::thread(pic_loop);
    }
}

void machine_stop() {
    Machine& m = M();
    if (!m.started) return;
    if (m.pic_running.exchange(false)) {
        m.pic_wake.notify_all();
        if (m.pic_thread.joinable()) {
            if (m.pic_thread.get_id() == std::this_thread::get_id())
                m.pic_thread.detach();
            else
                m.pic_thread.join();
        }
    }
    if (m.window) {
        m.window = false;
        display_stop();
    }
    recorder_finish();
}

const MachineOptions& machine_options() { return M().options; }
bool machine_virtual_clock() { return M().virtual_clock; }
double machine_time() { return to_seconds(now_ns()); }
double machine_show_time() {
    Nanos origin = M().show_origin.load();
    if (origin == NEVER) return -1.0;
    return to_seconds(now_ns() - origin);
}

void machine_trace_ports(bool on) { M().trace = on; }
size_t machine_port_trace(const PortWrite** writes) {
    *writes = M().port_trace.data();
    return M().port_trace.size();
}
void machine_clear_port_trace() { M().port_trace.clear(); }
uint64_t machine_presented_frames() { return M().presents; }
uint64_t machine_refresh_count() { return static_cast<uint64_t>(refresh_index(now_ns())); }

// ---- the PC ---------------------------------------------------------------------------------

uint8_t inportb(uint16_t port) {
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
    Machine& m = M();
    if (m.virtual_clock) {
        virtual_step(NEVER);
        return;
    }
    Nanos t = now_ns();
    display_poll(t);
    Nanos edge = next_retrace_edge(t);
    uint64_t seen = m.irq_count.load();
    std::unique_lock<std::mutex> lock(m.pic_mutex);
    m.halt_wake.wait_until(lock, m.epoch + std::chrono::nanoseconds(edge),
                           [&] { return m.irq_count.load() != seen; });
}

uint8_t* conventional_memory(uint32_t physical_address) {
    return M().low_memory.data() + (physical_address & 0xFFFFF);
}

namespace {
// At most one presented frame per refresh: a second one in the same refresh waits for the next.
void pace_frame() {
    Machine& m = M();
    if (m.paced) {
        Nanos k = refresh_index(now_ns());
        if (k == m.presented_refresh) {
            Nanos next = refresh_start(k + 1);
            if (m.virtual_clock) {
                virtual_advance_to(next);
            } else {
                std::this_thread::sleep_until(m.epoch + std::chrono::nanoseconds(next));
                display_poll(now_ns());
            }
            k = refresh_index(now_ns());
        }
        m.presented_refresh = k;
    }
    m.presents++;
}
}  // namespace

void present_in_place() { pace_frame(); }

void rep_movsd(void* destination, const void* source, uint32_t dwords) {
    // A move of a whole frame into the memory the CRT scans out is a presented frame.
    Machine& m = M();
    if (m.surface && destination == m.surface &&
        static_cast<size_t>(dwords) * 4 >= static_cast<size_t>(m.surface_pitch) * m.surface_h)
        pace_frame();
    std::memcpy(destination, source, static_cast<size_t>(dwords) * 4);
}

void rep_stosd(void* destination, uint32_t value, uint32_t dwords) {
    uint32_t* d = static_cast<uint32_t*>(destination);
    for (uint32_t i = 0; i < dwords; ++i) d[i] = value;
}
