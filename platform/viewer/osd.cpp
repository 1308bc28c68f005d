// The viewer's on-screen display, help overlay and window title: the model that a host draws from
// (osd.h), and the pause as the host asks for it (machine_paused). The machine tells it on the
// show's thread where the show stands and what the viewer did; the host asks for it on its own
// thread whenever it presents, so it is kept under a lock of its own. How long it shows goes by
// the host's clock, also while the machine is paused.
#include "platform/viewer/osd.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/viewer/viewer.h"

namespace vpc {

namespace {

// Shown this long after a viewer key or a seek, then faded out over FADE.
constexpr Nanos SHOWN_FOR = 2 * SECOND;
constexpr Nanos FADE = SECOND / 2;
// While it shows and the show runs, its clock moves with every refresh.
constexpr int REFRESH_MS = 1000 / REFRESH_HZ + 1;
constexpr int FADE_STEP_MS = 33;

struct Model {
    std::mutex mutex;
    // The show.
    const ShowPart* parts = nullptr;
    int part_count = 0;
    double length = 0;
    // Where it stands.
    double show_time = -1;  // negative: not started
    int part = 0;
    bool paused = false;
    bool recording = false;
    int volume = 100;
    bool muted = false;
    bool volume_key = false;  // the last viewer key set the volume
    // What the viewer asked for.
    Nanos shown_at = -1;  // the host's time of the last viewer key or seek; -1: none yet
    bool held = false;    // Tab: it stays on
    bool help = false;    // F1
};

Model& O() {
    static Model* o = new Model;  // never destroyed: the host asks until the program ends
    return *o;
}

// "1:23.45" (with hundredths) or "1:23"; cut, never rounded up.
void format_time(double seconds, bool hundredths, char* out, size_t size) {
    const long long cs = seconds > 0 ? static_cast<long long>(seconds * 100.0) : 0;
    const long long s = cs / 100;
    if (hundredths)
        std::snprintf(out, size, "%lld:%02lld.%02lld", s / 60, s % 60, cs % 100);
    else
        std::snprintf(out, size, "%lld:%02lld", s / 60, s % 60);
}

const char* part_title(const Model& o) {
    if (o.part < 0 || o.part >= o.part_count) return "";
    return o.parts[o.part].title ? o.parts[o.part].title : o.parts[o.part].name;
}

// How strongly it shows at host time `now` (the lock held), and when that changes next.
float alpha_at(const Model& o, Nanos now, int* redraw_ms) {
    *redraw_ms = 0;
    if (o.held) {
        if (!o.paused) *redraw_ms = REFRESH_MS;
        return 1.0f;
    }
    if (o.shown_at < 0) return 0.0f;
    const Nanos age = now - o.shown_at;
    if (age < SHOWN_FOR) {
        const int to_fade = static_cast<int>((SHOWN_FOR - age + 999999) / 1000000);
        *redraw_ms = o.paused ? to_fade : std::min(REFRESH_MS, to_fade);
        return 1.0f;
    }
    if (age < SHOWN_FOR + FADE) {
        *redraw_ms = FADE_STEP_MS;
        return 1.0f - static_cast<float>(age - SHOWN_FOR) / static_cast<float>(FADE);
    }
    return 0.0f;
}

// The viewer's keys and the show's, for the help overlay.
const char* const HELP[] = {
    "The show's keys",
    "  Esc              end the show",
    "  Space            skip a 3D scene",
    "  keypad + -       the music's volume (in the 3D scenes)",
    "  Left Right       the song's position (first scene)",
    "  P                pause the first scene",
    "  O I              the lights' size (first scene)",
    "",
    "The viewer's keys (the show never sees them)",
    "  Pause, F9        pause / go on",
    "  .  ,             while paused: one refresh on / back",
    "  [  ]             5 s back / on",
    "  {  }             30 s back / on",
    "  Page Up          this part's start (the part before, within 2 s)",
    "  Page Down        the next part",
    "  Home             the show's start",
    "  9  0             volume down / up",
    "  m                mute",
    "  Tab              keep this display on",
    "  F1               this help",
    "  F11, Alt+Enter   fullscreen / window",
    "  F12              save the picture",
    nullptr,
};

}  // namespace

void osd_set_show(const MachineOptions& options) {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.parts = options.parts;
    o.part_count = options.parts ? options.part_count : 0;
    o.length = options.show_seconds;
}

void osd_publish(double show_time, int part, bool paused, bool recording) {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.show_time = show_time;
    o.part = part;
    o.paused = paused;
    o.recording = recording;
}

void osd_publish_volume(int volume, bool muted) {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.volume = volume;
    o.muted = muted;
}

void osd_show(bool volume_key) {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.shown_at = host_now();
    o.volume_key = volume_key;
}

void osd_toggle_hold() {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.held = !o.held;
}

void osd_toggle_help() {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.help = !o.help;
}

}  // namespace vpc

using namespace vpc;

bool viewer_osd(ViewerOsd* out) {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    *out = ViewerOsd{};
    out->alpha = alpha_at(o, host_now(), &out->redraw_after_ms);
    if (out->alpha <= 0) {
        out->alpha = 0;
        return false;
    }
    char now[32], length[32];
    format_time(o.show_time, true, now, sizeof now);
    format_time(o.length, true, length, sizeof length);
    const std::string line = std::string(now) + " / " + length + "  " + part_title(o);
    std::snprintf(out->lines[0], sizeof out->lines[0], "%s", line.c_str());
    // The states there are, one after another.
    std::string state;
    auto add = [&](const std::string& text) { state += (state.empty() ? "" : "  ") + text; };
    if (o.paused) add("paused");
    if (o.muted)
        add("muted");
    else if (o.volume != 100 || o.volume_key)
        add("volume " + std::to_string(o.volume) + " %");
    if (o.recording) add("recording");
    std::snprintf(out->lines[1], sizeof out->lines[1], "%s", state.c_str());
    if (o.length > 0) {
        out->position = static_cast<float>(std::clamp(o.show_time / o.length, 0.0, 1.0));
        out->part_count = std::min(o.part_count, OSD_MAX_PARTS);
        for (int i = 0; i < out->part_count; ++i)
            out->part_starts[i] = static_cast<float>(std::clamp(o.parts[i].starts / o.length, 0.0, 1.0));
    }
    return true;
}

bool machine_paused(double* show_time) {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (show_time) *show_time = std::max(o.show_time, 0.0);
    return o.paused;
}

const char* const* viewer_help() {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    return o.help ? HELP : nullptr;
}

void viewer_title(char* out, int size) {
    Model& o = O();
    std::lock_guard<std::mutex> lock(o.mutex);
    const size_t n = static_cast<size_t>(size);
    if (o.show_time < 0) {
        std::snprintf(out, n, "Lumo");
        return;
    }
    char time[32];
    format_time(o.show_time, o.paused, time, sizeof time);
    // In ASCII, as mpv's title: a host whose process has no UTF-8 locale (SDL's X11 window under
    // the C locale) cannot set a title with other characters.
    std::snprintf(out, n, "Lumo - %s - %s%s", part_title(o), o.paused ? "paused at " : "", time);
}
