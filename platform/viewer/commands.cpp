// The viewer's commands (platform/machine.h): what a host posts from the viewer's keys, and the
// viewer commands of --keys at their show times, taken at the machine's next call on the show's
// processor. The show sees none of them.
//
// A scripted command falls due at its show time, or at once while the machine is paused (time
// stands still there: the next one comes once a step under way has ended), and never during a
// seek: it comes when the seek has ended. Each comes once, in order, whatever seeks come
// between: a seek back does not bring the commands before its moment again.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/host/audio.h"
#include "platform/host/display.h"
#include "platform/viewer/viewer.h"

namespace vpc {

namespace {

constexpr int VOLUME_STEP = 10;

// The names of --keys ("40:seek+5"), apart from seek+S and seek-S.
struct CommandName {
    const char* name;
    int command;
};
constexpr CommandName COMMAND_NAMES[] = {
    {"pause", VIEWER_PAUSE},       {"step", VIEWER_STEP},           {"step_back", VIEWER_STEP_BACK},
    {"pgup", VIEWER_PART_PREVIOUS}, {"pgdn", VIEWER_PART_NEXT},     {"home", VIEWER_START},
    {"volume_down", VIEWER_VOLUME_DOWN}, {"volume_up", VIEWER_VOLUME_UP}, {"mute", VIEWER_MUTE},
    {"osd", VIEWER_OSD},           {"help", VIEWER_HELP},
};

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void change_volume(int by) {
    Viewer& v = M().viewer;
    v.volume = std::min(100, std::max(0, v.volume + by));
    v.muted = false;
    viewer_apply_volume();
}

// One command; true if it moved or stopped the clock.
bool take(int command, double argument) {
    Machine& m = M();
    const double seconds = std::isfinite(argument) ? argument : 0.0;
    bool clock = false;
    switch (command) {
        case VIEWER_PAUSE: pause_toggle(); clock = true; break;
        case VIEWER_STEP: pause_step(); clock = true; break;
        case VIEWER_STEP_BACK: seek_refresh_back(); clock = true; break;
        case VIEWER_SEEK: seek_by(seconds); clock = true; break;
        case VIEWER_PART_PREVIOUS: seek_part_previous(); clock = true; break;
        case VIEWER_PART_NEXT: seek_part_next(); clock = true; break;
        case VIEWER_START: seek_to_start(); clock = true; break;
        case VIEWER_VOLUME_DOWN: change_volume(-VOLUME_STEP); break;
        case VIEWER_VOLUME_UP: change_volume(VOLUME_STEP); break;
        case VIEWER_MUTE:
            m.viewer.muted = !m.viewer.muted;
            viewer_apply_volume();
            break;
        case VIEWER_OSD: osd_toggle_hold(); break;
        case VIEWER_HELP: osd_toggle_help(); break;
        default: break;  // F12 and F11: the host did them where the key was pressed
    }
    viewer_publish();
    osd_show(command == VIEWER_VOLUME_DOWN || command == VIEWER_VOLUME_UP || command == VIEWER_MUTE);
    if (m.window) display_wake();
    return clock;
}

// The next command of --keys, if it is due now.
bool script_due() {
    const Machine& m = M();
    const Viewer& v = m.viewer;
    if (v.script_next >= v.script.size() || seeking() || m.show_origin == NEVER) return false;
    if (m.paused) return m.step_until == NEVER || m.paused_at >= m.step_until;
    return m.show_origin + v.script[v.script_next].at <= clock_now();
}

}  // namespace

bool viewer_take_commands() {
    Machine& m = M();
    bool took = false;
    int command;
    double argument;
    while (host_take_viewer_command(&command, &argument)) {
        if (command >= 0 && command < VIEWER_COMMAND_COUNT) take(command, argument);
        took = true;
    }
    while (script_due()) {
        const ScriptCommand& c = m.viewer.script[m.viewer.script_next++];
        take(c.command, c.argument);
        took = true;
    }
    return took;
}

Nanos viewer_next_due() {
    const Machine& m = M();
    const Viewer& v = m.viewer;
    if (v.script_next >= v.script.size() || m.show_origin == NEVER || seeking()) return NEVER;
    return m.show_origin + v.script[v.script_next].at;
}

bool parse_viewer_command(const std::string& name, int* command, double* argument) {
    const std::string n = lower(name);
    *argument = 0;
    for (const CommandName& c : COMMAND_NAMES)
        if (n == c.name) {
            *command = c.command;
            return true;
        }
    // seek+S, seek-S: S seconds, as --keys writes its times.
    if (n.size() > 5 && n.compare(0, 4, "seek") == 0 && (n[4] == '+' || n[4] == '-')) {
        Nanos at;
        double seconds;
        if (!parse_time(n.substr(5), &at, &seconds)) return false;
        *command = VIEWER_SEEK;
        *argument = n[4] == '-' ? -seconds : seconds;
        return true;
    }
    return false;
}

void viewer_publish() {
    const Machine& m = M();
    // While a seek runs unseen the window keeps the picture from before it, and the display and
    // the title what they said then: they change with the picture, when the seek ends.
    if (seeking()) return;
    osd_publish(viewer_show_time(), current_part(), m.paused, recording_active());
}

void viewer_publish_refresh(Nanos now) {
    static Nanos published = -1;
    const Nanos k = refresh_index(now);
    if (k == published) return;
    published = k;
    viewer_publish();
}

void viewer_apply_volume() {
    const Viewer& v = M().viewer;
    // A cube law: a volume of v % plays at (v / 100)^3 of the show's own level, so that each step
    // of 10 % sounds about as large as the one before it (70 % is some 9 dB down).
    const double level = v.volume / 100.0;
    host_audio_set_gain(v.muted ? 0.0f : static_cast<float>(level * level * level));
    osd_publish_volume(v.volume, v.muted);
}

}  // namespace vpc

void machine_viewer_command(int command, double argument) { vpc::host_post_viewer_command(command, argument); }
