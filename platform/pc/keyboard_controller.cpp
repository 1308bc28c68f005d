// The keyboard controller: port 0x60 holds the last byte the keyboard sent, and every byte raises
// IRQ1. The bytes come from the host's keys, from the scripted keys of --keys (at their show
// times) and from an Esc that the host asks for (Ctrl+C, a lost display), all as set-1 scancodes.
// Every byte sent once the show's clock runs is logged with its show time, so that a run of the
// show again from its start (a seek back) is sent the same keys at the same times.
#include <algorithm>
#include <cctype>

#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"

namespace vpc {

namespace {

// Bytes from the host waiting to be sent, oldest first.
struct HostBytes {
    uint8_t bytes[32];
    unsigned head = 0, tail = 0;
    bool empty() const { return head == tail; }
    bool full() const { return tail - head == sizeof bytes; }
    void push(uint8_t b) { bytes[tail++ % sizeof bytes] = b; }
    uint8_t pop() { return bytes[head++ % sizeof bytes]; }
} host_bytes;

// Machine time of a show time (NEVER before the show's clock started).
Nanos machine_time_of(Nanos show_time) {
    Nanos origin = M().show_origin;
    if (origin == NEVER || show_time == NEVER) return NEVER;
    return origin + show_time;
}

Nanos next_script_due() {
    const KeyboardController& k = M().keyboard;
    if (k.script_next >= k.script.size()) return NEVER;
    return machine_time_of(k.script[k.script_next].at);
}

}  // namespace

uint8_t keyboard_port_read() { return M().keyboard.port60; }

void keyboard_take_host_input(Nanos now) {
    KeyboardController& k = M().keyboard;
    if (k.show_keyboard && M().show_origin != NEVER && !host_bytes.full() && host_take_escape_request()) {
        host_bytes.push(SCANCODE_ESC);
        k.escape_release_at = now - M().show_origin + KEY_HOLD;
    }
    uint8_t b;
    while (!host_bytes.full() && host_take_key_byte(&b)) host_bytes.push(b);
}

Nanos keyboard_next_due() {
    if (!host_bytes.empty()) return 0;
    return std::min(next_script_due(), machine_time_of(M().keyboard.escape_release_at));
}

uint8_t keyboard_send() {
    KeyboardController& k = M().keyboard;
    uint8_t byte;
    bool given = false;
    if (!host_bytes.empty()) {
        byte = host_bytes.pop();
    } else {
        Nanos script = next_script_due();
        Nanos release = machine_time_of(k.escape_release_at);
        if (script <= release) {
            const ScriptKey& key = k.script[k.script_next++];
            byte = key.byte;
            given = key.given;
        } else {
            byte = SCANCODE_ESC | 0x80;
            k.escape_release_at = NEVER;
        }
    }
    k.port60 = byte;
    if (byte == SCANCODE_ESC) k.escape_sent = true;
    const Nanos origin = M().show_origin;
    if (origin != NEVER) k.log.push_back({clock_now() - origin, byte, given});
    return byte;
}

void keyboard_reset(Nanos moment) {
    KeyboardController& k = M().keyboard;
    host_bytes = HostBytes{};
    // --keys whole, and the other keys of the run left behind that came before the moment, each
    // after the --keys bytes of its time.
    std::vector<ScriptKey> script = k.given;
    for (const ScriptKey& key : k.log)
        if (!key.given && key.at < moment) script.push_back({key.at, key.byte, false});
    std::stable_sort(script.begin(), script.end(), [](const ScriptKey& a, const ScriptKey& b) { return a.at < b.at; });
    std::vector<ScriptKey> given = std::move(k.given);
    k = KeyboardController{};
    k.given = std::move(given);
    k.script = std::move(script);
}

namespace {
struct KeyName {
    const char* name;
    uint8_t code;
    bool extended;
};
constexpr KeyName KEY_NAMES[] = {
    {"esc", SCANCODE_ESC, false}, {"space", 0x39, false},  {"p", 0x19, false},
    {"o", 0x18, false},           {"i", 0x17, false},      {"left", 0x4B, true},
    {"right", 0x4D, true},        {"kp_plus", 0x4E, false}, {"kp_minus", 0x4A, false},
};

// Names match without regard to case: ESC, Space, KP_PLUS.
bool same_name(const std::string& given, const char* name) {
    size_t i = 0;
    for (; i < given.size() && name[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(given[i])) != name[i]) return false;
    return i == given.size() && !name[i];
}
}  // namespace

bool parse_keys(const char* text, std::vector<ScriptKey>* out, std::vector<ScriptCommand>* commands,
                std::string* error) {
    for (const std::string& entry : split(text, ',')) {
        size_t colon = entry.find(':');
        Nanos at;
        double seconds;
        if (colon == std::string::npos || !parse_time(entry.substr(0, colon), &at, &seconds)) {
            *error = "malformed --keys entry '" + entry + "' (expected T:NAME)";
            return false;
        }
        std::string name = entry.substr(colon + 1);
        const KeyName* key = nullptr;
        for (const KeyName& k : KEY_NAMES)
            if (same_name(name, k.name)) key = &k;
        int command;
        double argument;
        if (!key && parse_viewer_command(name, &command, &argument)) {
            commands->push_back({at, command, argument});
            continue;
        }
        if (!key) {
            *error = "unknown key '" + name + "' in --keys";
            return false;
        }
        if (key->extended) out->push_back({at, 0xE0});
        out->push_back({at, key->code});
        if (key->extended) out->push_back({at + KEY_HOLD, 0xE0});
        out->push_back({at + KEY_HOLD, static_cast<uint8_t>(key->code | 0x80)});
    }
    std::stable_sort(out->begin(), out->end(), [](const ScriptKey& a, const ScriptKey& b) { return a.at < b.at; });
    std::stable_sort(commands->begin(), commands->end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
    return true;
}

}  // namespace vpc

void machine_key_event(uint8_t code, bool pressed, bool extended) {
    if (extended) vpc::host_push_key_byte(0xE0);
    vpc::host_push_key_byte(static_cast<uint8_t>(pressed ? code : (code | 0x80)));
}
