// The keyboard controller: port 0x60 holds the last byte the keyboard sent; host key events
// and the scripted keys of --keys arrive here as set-1 scancodes and raise IRQ1. Ctrl+C on the
// host is an Esc once the show has its own keyboard handler.
#include <signal.h>

#include <algorithm>

#include "platform/machine_state.h"

namespace vpc {

uint8_t keyboard_port_read() { return M().port60; }

// Bytes come out in a fixed order: host keys, then the Esc made from Ctrl+C, then scripted keys
// that are due. Host keys are drained even before the show has an origin; the other two are timed
// from it and wait.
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
    // The press goes out at once and the release is scheduled: a Ctrl+C taken at show time 12.0
    // gives 0x01 now and 0x81 on the first call at or after 12.1. A release time of -1 means none
    // is pending.
    if (m.sigint.exchange(false) && m.show_keyboard.load()) {
        out.push_back(0x01);
        m.sigint_release_at = show_time + 0.1;
    }
    if (m.sigint_release_at >= 0 && show_time >= m.sigint_release_at) {
        out.push_back(0x81);
        m.sigint_release_at = -1;
    }
    // Stops at the first entry not yet due, so the script must be sorted by time.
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
    // Taking the minimum relies on NEVER comparing greater than real times.
    if (m.sigint_release_at >= 0) next = std::min(next, origin + from_seconds(m.sigint_release_at));
    return next;
}

void deliver_keys(Nanos t) {
    std::vector<uint8_t> bytes;
    take_due_keys(t, bytes);
    // The key mutex is already released here, so it is not held while interrupts are raised.
    for (uint8_t b : bytes) raise_irq1(b);
}

void on_sigint(int) {
    Machine& m = M();
    if (!m.show_keyboard.load()) {
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return;
    }
    // Only a flag is set, since a signal handler must not lock the key mutex; take_due_keys turns
    // it into key bytes.
    m.sigint.store(true);
}

namespace {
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
}  // namespace

// An entry for left at time 2 becomes E0 4B at 2.0 and E0 CB at 2.1. On an error, entries parsed
// earlier stay in `out`, unsorted.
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
    // Keys less than 0.1 apart overlap, so releases must be merged among later presses. Stability
    // keeps each 0xE0 ahead of its code, as both have the same time.
    std::stable_sort(out->begin(), out->end(), [](const ScriptKey& a, const ScriptKey& b) { return a.at < b.at; });
    return true;
}

}  // namespace vpc

using namespace vpc;

void machine_key_event(uint8_t code, bool pressed, bool extended) {
    Machine& m = M();
    {
        // One lock covers both pushes, so no other byte can come between the prefix and its code.
        std::lock_guard<std::mutex> lock(m.key_mutex);
        if (extended) m.host_bytes.push_back(0xE0);
        m.host_bytes.push_back(static_cast<uint8_t>(pressed ? code : (code | 0x80)));
    }
    m.pic_wake.notify_all();
}
