// --from: the show up to a later moment on the virtual clock, unseen and unheard.
//
// The moment is a show time or the name of one of the show's parts. The machine knows where a
// part begins by what the show does there: every part after the titles begins once the show has
// cleared the whole screen a certain number of times (the table comes from the main, which knows
// the show).
//
// Drawing every frame up to the moment would take as long as the show takes to draw them. The
// frames of a part that ends before the moment are never seen, so there the show is let go a
// stretch of refreshes at a time: where it waits for the next refresh or for a retrace inside
// its frame loop, the clock goes on to the same event half a second later, delivering every
// timer interrupt on the way, and the show draws its next frame there. Everything the rest of
// the show sees is a matter of time (the tick counters, the music, the fade levels), so it
// stands exactly where a run from the start has it; only the frames in between were not drawn
// (and what depends on their count, such as a track's current key, only inside this part).
// Stretches are taken
//  - only inside a part that surely ends before the moment (its length without keys, from the
//    table, and no scripted key before the moment at all), and only up to half a second before
//    that length is up, so the frame on which its loop ends is reached frame by frame;
//  - only while the part's frame loop runs (a frame was presented in this refresh or the last);
//  - never across a scripted key, and not at all once one has come.
#include "platform/viewer/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vpc {

namespace {

// Refreshes in a stretch: half a second.
constexpr Nanos STRETCH_REFRESHES = 35;
// A part is taken to end before the moment only this long after its length without keys.
constexpr double END_MARGIN_SECONDS = 0.25;
// The last stretch ends this long before a part's length is up (a tick may come early).
constexpr Nanos LAST_STRETCH_BEFORE_END = SECOND / 2;

struct Seek {
    bool active = false;
    const ShowPart* parts = nullptr;
    int part_count = 0;
    int target_part = -1;      // a part's start, or -1 for a show time
    Nanos target_time = NEVER;  // show time
    double target_seconds = 0;
    std::string target_text;
    bool keys_before_target = false;  // a scripted key comes before the show time sought
    int clears = 0;       // whole-screen clears since the show's clock started
    int part = 0;         // the part running now
    bool stretch_ok = false;  // the part running now ends before the moment
    Nanos stretch_until = 0;  // machine time
    std::string console;  // the show's console output, held
};

Seek& S() {
    static Seek* s = new Seek;
    return *s;
}

int find_part(const MachineOptions& options, const std::string& name) {
    for (int i = 0; i < options.part_count; ++i)
        if (name == options.parts[i].name) return i;
    return -1;
}

// A part of the show begins once the screen was cleared this many times.
void enter_part(int index, Nanos now) {
    Seek& s = S();
    Machine& m = M();
    s.part = index;
    const double length = s.parts[index].seconds;
    s.stretch_ok = false;
    if (length <= 0) return;
    if (s.target_part >= 0) {
        s.stretch_ok = index < s.target_part;
    } else if (!s.keys_before_target) {
        double start = to_seconds(now - m.show_origin);
        s.stretch_ok = s.target_seconds >= start + length + END_MARGIN_SECONDS;
    }
    s.stretch_until = now + static_cast<Nanos>(length * SECOND) - LAST_STRETCH_BEFORE_END;
}

// The moment has come: what the run shows, records and sounds starts here.
void finish() {
    Seek& s = S();
    Machine& m = M();
    s.active = false;
    // A screenshot before the moment sought cannot be had.
    const Screenshots& sh = m.shots;
    if (sh.next < sh.list.size() && m.show_origin + sh.list[sh.next].at < m.virtual_now) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumo: --shot-at %.2f comes before the --from moment (%.2f s)\n",
                     to_seconds(sh.list[sh.next].at), to_seconds(m.virtual_now - m.show_origin));
        std::fflush(nullptr);
        std::_Exit(2);
    }
    // --length counts from here: from the moment asked for, or where the part begins.
    run_end_arm(s.target_part < 0 ? s.target_time : m.virtual_now - m.show_origin);
    if (m.options.record) recording_begin();
    if (!m.options.fast) {
        // Real time from here: the host's clock goes on from where the virtual one stands.
        clock_go_on_in_real_time();
        kit_hold_output(false);
    }
    vga_show_on_display();
    if (!s.console.empty()) {
        std::fputs(s.console.c_str(), stdout);
        std::fflush(stdout);
        s.console.clear();
    }
}

}  // namespace

bool parse_from(const char* text, const MachineOptions& options, std::string* error) {
    Nanos at;
    double seconds;
    if (parse_time(text, &at, &seconds) || find_part(options, text) >= 0) return true;
    std::string names;
    for (int i = 0; i < options.part_count; ++i) names += std::string(i ? ", " : "") + options.parts[i].name;
    *error = std::string("--from takes seconds of show time or a part (") + names + "), not '" + text + "'";
    return false;
}

bool seek_start(const MachineOptions& options) {
    Seek& s = S();
    if (!options.from) return false;
    s.parts = options.parts;
    s.part_count = options.part_count;
    s.target_text = options.from;
    s.target_part = find_part(options, options.from);
    if (s.target_part < 0) {
        parse_time(options.from, &s.target_time, &s.target_seconds);
        if (s.target_time <= 0) return false;
    } else if (s.parts[s.target_part].clears_before == 0) {
        return false;  // the first part begins with the show
    }
    Machine& m = M();
    for (const ScriptKey& key : m.keyboard.script)
        if (s.target_part < 0 && key.at < s.target_time) s.keys_before_target = true;
    s.active = true;
    if (!options.fast && !options.record) kit_hold_output(true);
    s.clears = 0;
    s.part = 0;
    return true;
}

bool seeking() { return S().active; }

Nanos seek_limit() {
    Seek& s = S();
    Nanos origin = M().show_origin;
    if (!s.active || s.target_time == NEVER || origin == NEVER) return NEVER;
    // The seek ends at the start of the refresh that shows the moment, before anything of it
    // is drawn: the display takes its picture there, as in a run from the start.
    return refresh_start(refresh_index(origin + s.target_time));
}

void seek_poll(Nanos now) {
    if (S().active && now >= seek_limit()) finish();
}

void seek_note_screen_cleared(Nanos now) {
    Seek& s = S();
    if (!s.active || M().show_origin == NEVER) return;
    ++s.clears;
    for (int i = s.part + 1; i < s.part_count; ++i)
        if (s.parts[i].clears_before == s.clears) {
            if (i == s.target_part) {
                finish();
                return;
            }
            enter_part(i, now);
        }
}

Nanos seek_stretch(Nanos now, Nanos next) {
    Seek& s = S();
    Machine& m = M();
    // A key changes what the show does next (and a pause in the first scene how long it lasts).
    if (!s.active || !s.stretch_ok || m.keyboard.script_next > 0) return next;
    if (m.presented_refresh < refresh_index(now) - 1) return next;  // not in the frame loop
    const Nanos k = refresh_index(next);
    Nanos far;
    if (next == refresh_start(k))
        far = refresh_start(k + STRETCH_REFRESHES);
    else if (next == refresh_start(k + 1) - RETRACE_NS)
        far = refresh_start(k + 1 + STRETCH_REFRESHES) - RETRACE_NS;
    else
        return next;  // a timer tick: it comes in its turn
    if (far >= s.stretch_until) return next;
    const Nanos key = keyboard_next_due();
    if (key != NEVER && far >= refresh_start(refresh_index(key))) return next;
    return far;
}

void seek_show_ended(int status) {
    Seek& s = S();
    if (!s.active) return;
    s.active = false;
    if (status != 0 || host_escape_was_requested()) {
        std::fputs(s.console.c_str(), stdout);
        return;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "lumo: --from %s is beyond the show's end (%.2f s)\n", s.target_text.c_str(),
                 machine_show_time());
    std::fflush(nullptr);
    std::_Exit(2);
}

bool shots_after_from(const char* from, const std::vector<Shot>& shots, std::string* error) {
    Nanos at;
    double seconds;
    if (!parse_time(from, &at, &seconds)) return true;  // a part: checked when it begins
    for (const Shot& shot : shots)
        if (shot.at < at) {
            char text[128];
            std::snprintf(text, sizeof text, "--shot-at %g comes before --from %s", to_seconds(shot.at), from);
            *error = text;
            return false;
        }
    return true;
}

bool seek_hold_console(const char* text) {
    Seek& s = S();
    if (!s.active) return false;
    s.console += text;
    return true;
}

}  // namespace vpc
