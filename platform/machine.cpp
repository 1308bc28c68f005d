// The virtual PC: its clock, interrupt controller, timer, keyboard controller, VGA (DAC, retrace,
// screen memory, mode set) and the display that shows it.
//
// Two clocks. In real time the machine clock is the host's steady clock; a host thread raises the
// timer and keyboard interrupts. On the virtual clock (--fast) time moves only when the show halts
// in a wait loop or presents a frame; every interrupt falls due on that clock and is raised on the
// show's own thread, so the same run gives the same frames.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine_internal.h"
#include "platform/png.h"
#include "platform/pc.h"

namespace {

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

// ---- interrupts ---------------------------------------------------------------------------

void bios_timer() { outportb(0x20, 0x20); }
void bios_keyboard() {
    (void)inportb(0x60);
    outportb(0x20, 0x20);
}

void raise_irq0() {
    Machine& m = M();
    std::lock_guard<std::recursive_mutex> lock(m.cpu);
    if (InterruptHandler h = m.vectors[8].load()) h();
    m.irq_count++;
}

void raise_irq1(uint8_t byte) {
    Machine& m = M();
    std::lock_guard<std::recursive_mutex> lock(m.cpu);
    m.port60 = byte;
    if (InterruptHandler h = m.vectors[9].load()) h();
    m.irq_count++;
}

// Key bytes due at machine time t: host bytes at once, script keys from their show time on.
// Returns the bytes in order; called with nothing locked.
void take_due_keys(Nanos t, std::vector<uint8_t>& out) {
    Machine& m = M();
    std::lock_guard<std::mutex> lock(m.key_mutex);
    while (!m.host_bytes.empty()) {
        out.push_back(m.host_bytes.front());
        m.host_bytes.pop_front();
    }
    Nanos origin = m.show_origin.load();
    if (origin == NEVER) return;
    double show_time = to_seconds(t - origin);
    if (m.sigint.exchange(false) && m.show_keyboard.load()) {
        out.push_back(0x01);
        m.sigint_release_at = show_time + 0.1;
    }
    if (m.sigint_release_at >= 0 && show_time >= m.sigint_release_at) {
        out.push_back(0x81);
        m.sigint_release_at = -1;
    }
    while (m.script_next < m.script.size() && m.script[m.script_next].at <= show_time)
        out.push_back(m.script[m.script_next++].byte);
}

Nanos next_script_time() {
    Machine& m = M();
    std::lock_guard<std::mutex> lock(m.key_mutex);
    Nanos origin = m.show_origin.load();
    if (origin == NEVER) return NEVER;
    Nanos next = NEVER;
    if (m.script_next < m.script.size()) next = origin + from_seconds(m.script[m.script_next].at);
    if (m.sigint_release_at >= 0) next = std::min(next, origin + from_seconds(m.sigint_release_at));
    return next;
}

void deliver_keys(Nanos t) {
    std::vector<uint8_t> bytes;
    take_due_keys(t, bytes);
    for (uint8_t b : bytes) raise_irq1(b);
}

// ---- display ------------------------------------------------------------------------------

void take_sample() {
    Machine& m = M();
    if (!m.surface) return;
    const int w = m.surface_w, h = m.surface_h;
    uint8_t lut[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t v = m.dac[i * 3 + c] & 63;
            lut[i][c] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    m.sample_rgb.resize(static_cast<size_t>(w) * h * 3);
    uint8_t* out = m.sample_rgb.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = m.surface + static_cast<size_t>(y) * m.surface_pitch;
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = lut[row[x]];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out += 3;
        }
    }
    m.sample_w = w;
    m.sample_h = h;
    m.have_sample = true;
    if (m.window) display_post_frame(m.sample_rgb.data(), w, h);
}

std::string shot_path(const Shot& s) {
    Machine& m = M();
    return (m.shot_dir.empty() ? std::string(".") : m.shot_dir) + "/" + s.name;
}

// Writes the screenshots that fall due by show time `show_time`.
void write_due_shots(double show_time) {
    Machine& m = M();
    while (m.shot_next < m.shots.size() && m.shots[m.shot_next].at <= show_time) {
        const Shot& s = m.shots[m.shot_next++];
        if (m.have_sample) {
            if (!write_png_rgb(shot_path(s).c_str(), m.sample_rgb.data(), m.sample_w, m.sample_h))
                std::fprintf(stderr, "lumo: cannot write %s\n", shot_path(s).c_str());
        }
    }
}

bool sample_needed(Nanos refresh) {
    Machine& m = M();
    if (m.window || recorder_active()) return true;
    if (m.shot_next >= m.shots.size()) return false;
    Nanos origin = m.show_origin.load();
    if (origin == NEVER) return false;
    Nanos shot_t = origin + from_seconds(m.shots[m.shot_next].at);
    return shot_t < refresh_start(refresh + 1);
}

// Called on the show's thread at every machine call that lets time pass: takes the picture of
// the refresh that began last (if that has not been done) and writes due screenshots.
void display_poll(Nanos t) {
    Machine& m = M();
    Nanos k = refresh_index(t);
    if (k != m.last_sample_refresh) {
        m.last_sample_refresh = k;
        if (sample_needed(k)) take_sample();
        if (recorder_active()) {
            if (m.surface)
                recorder_add_frame(m.sample_rgb.data(), m.sample_w, m.sample_h);
            else
                recorder_add_frame(nullptr, 0, 0);
        }
    }
    Nanos origin = m.show_origin.load();
    if (origin != NEVER) write_due_shots(to_seconds(t - origin));
}

// ---- the virtual clock ---------------------------------------------------------------------

Nanos next_shot_time() {
    Machine& m = M();
    Nanos origin = m.show_origin.load();
    if (origin == NEVER || m.shot_next >= m.shots.size()) return NEVER;
    return origin + from_seconds(m.shots[m.shot_next].at);
}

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

void on_sigint(int) {
    Machine& m = M();
    if (!m.show_keyboard.load()) {
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return;
    }
    m.sigint.store(true);
}

// ---- options ------------------------------------------------------------------------------

struct KeyName {
    const char* name;
    uint8_t code;
    bool extended;
};
constexpr KeyName KEY_NAMES[] = {
    {"esc", 0x01, false},   {"space", 0x39, false},   {"p", 0x19, false},
    {"o", 0x18, false},     {"i", 0x17, false},       {"left", 0x4B, true},
    {"right", 0x4D, true},  {"kp_plus", 0x4E, false}, {"kp_minus", 0x4A, false},
};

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

bool parse_keys(const char* text, std::vector<ScriptKey>* out, std::string* error) {
    for (const std::string& entry : split(text, ',')) {
        size_t colon = entry.find(':');
        double at;
        if (colon == std::string::npos || !parse_time(entry.substr(0, colon), &at)) {
            *error = "malformed --keys entry '" + entry + "' (expected T:NAME)";
            return false;
        }
        std::string name = entry.substr(colon + 1);
        const KeyName* key = nullptr;
        for (const KeyName& k : KEY_NAMES)
            if (name == k.name) key = &k;
        if (!key) {
            *error = "unknown key '" + name + "' in --keys";
            return false;
        }
        if (key->extended) out->push_back({at, 0xE0});
        out->push_back({at, key->code});
        if (key->extended) out->push_back({at + 0.1, 0xE0});
        out->push_back({at + 0.1, static_cast<uint8_t>(key->code | 0x80)});
    }
    std::stable_sort(out->begin(), out->end(), [](const ScriptKey& a, const ScriptKey& b) { return a.at < b.at; });
    return true;
}

bool parse_shots(const char* text, std::vector<Shot>* out, std::string* error) {
    for (const std::string& entry : split(text, ',')) {
        double at;
        if (!parse_time(entry, &at)) {
            *error = "malformed --shot-at time '" + entry + "'";
            return false;
        }
        char name[64];
        std::snprintf(name, sizeof name, "shot-%07.2f.png", at);
        out->push_back({at, name});
    }
    std::stable_sort(out->begin(), out->end(), [](const Shot& a, const Shot& b) { return a.at < b.at; });
    return true;
}

}  // namespace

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

void machine_set_kit_timer_handler(InterruptHandler handler) { M().kit_timer = handler; }

void machine_set_timer_rate(double rate) {
    Machine& m = M();
    {
        std::lock_guard<std::mutex> lock(m.timer_mutex);
        if (rate <= 0) {
            m.timer_period = 0;
            m.next_timer = NEVER;
        } else {
            Nanos period = static_cast<Nanos>(std::llround(SECOND / rate));
            if (period != m.timer_period) {
                Nanos now = now_ns();
                // The next interrupt comes one new period after the last one (or from now).
                Nanos last = m.timer_period > 0 ? m.next_timer - m.timer_period : now;
                m.timer_period = period;
                m.next_timer = std::max(last + period, now + 1);
            }
        }
    }
    m.pic_wake.notify_all();
}

void machine_key_event(uint8_t code, bool pressed, bool extended) {
    Machine& m = M();
    {
        std::lock_guard<std::mutex> lock(m.key_mutex);
        if (extended) m.host_bytes.push_back(0xE0);
        m.host_bytes.push_back(static_cast<uint8_t>(pressed ? code : (code | 0x80)));
    }
    m.pic_wake.notify_all();
}

void machine_trace_ports(bool on) { M().trace = on; }
size_t machine_port_trace(const PortWrite** writes) {
    *writes = M().port_trace.data();
    return M().port_trace.size();
}
void machine_clear_port_trace() { M().port_trace.clear(); }
const uint8_t* machine_dac() { return M().dac; }
int machine_video_mode() { return M().video_mode.load(); }
uint64_t machine_presented_frames() { return M().presents; }
uint64_t machine_refresh_count() { return static_cast<uint64_t>(refresh_index(now_ns())); }
bool machine_last_display(const uint8_t** rgb, int* width, int* height) {
    Machine& m = M();
    if (!m.have_sample) return false;
    *rgb = m.sample_rgb.data();
    *width = m.sample_w;
    *height = m.sample_h;
    return true;
}

// ---- the PC ---------------------------------------------------------------------------------

uint8_t inportb(uint16_t port) {
    Machine& m = M();
    switch (port) {
        case 0x60:
            return m.port60;
        case 0x3C9: {
            uint8_t v = m.dac[m.dac_read * 3 + m.dac_read_part];
            if (++m.dac_read_part == 3) {
                m.dac_read_part = 0;
                m.dac_read = (m.dac_read + 1) & 255;
            }
            return v;
        }
        case 0x3DA: {
            Nanos t = now_ns();
            if (!m.virtual_clock) display_poll(t);
            return in_retrace(t) ? 0x09 : 0x00;
        }
        default:
            return 0xFF;
    }
}

void outportb(uint16_t port, uint8_t value) {
    Machine& m = M();
    if (m.trace) m.port_trace.push_back({port, value});
    switch (port) {
        case 0x3C7:
            m.dac_read = value;
            m.dac_read_part = 0;
            break;
        case 0x3C8:
            m.dac_write = value;
            m.dac_write_part = 0;
            break;
        case 0x3C9:
            m.dac[m.dac_write * 3 + m.dac_write_part] = value & 63;
            if (++m.dac_write_part == 3) {
                m.dac_write_part = 0;
                m.dac_write = (m.dac_write + 1) & 255;
            }
            break;
        default:
            break;  // 0x20: end of interrupt; handlers here are called, not nested
    }
}

InterruptHandler dos_get_vect(int vector) { return M().vectors[vector & 255].load(); }

void dos_set_vect(int vector, InterruptHandler handler) {
    Machine& m = M();
    m.vectors[vector & 255].store(handler);
    if (vector == 8 && handler != bios_timer && handler != m.kit_timer && m.show_origin.load() == NEVER) {
        m.show_origin.store(now_ns());
        m.pic_wake.notify_all();
    }
    if (vector == 9) m.show_keyboard.store(handler != bios_keyboard);
}

void disable_interrupts() {
    if (!M().virtual_clock) M().cpu.lock();
}
void enable_interrupts() {
    if (!M().virtual_clock) M().cpu.unlock();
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

void machine_set_video_mode(int mode, const uint8_t* surface, int width, int height, int pitch) {
    Machine& m = M();
    m.video_mode.store(mode);
    m.surface = surface;
    m.surface_w = width;
    m.surface_h = height;
    m.surface_pitch = pitch;
    if (!surface) m.have_sample = false;
    if (m.window) display_set_mode(surface ? width : 0, surface ? height : 0);
}

uint8_t* machine_dac_entries() { return M().dac; }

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
