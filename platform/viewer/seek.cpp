// The seeks: --from, and the viewer's seeks on and back, to a show time or to a part.
//
// The moment is a show time or the start of one of the show's parts. The machine knows where a
// part begins by what the show does there: every part after the titles begins once the show has
// cleared the whole screen a certain number of times (the table comes from the main, which knows
// the show). It counts the clears in every run, so that it always knows the part that plays.
//
// A seek on runs the show from where it stands up to the moment on the virtual clock, unseen and
// unheard, then goes on in real time (or on the virtual clock). A seek back runs the show again
// from its start in the same way: at the next halt or present the show's stack is left (the
// host's way, host_run_show), the machine resets its devices and the show its own state, and the
// show's code starts again from its entry. The keys the show was sent before the moment come
// again at their show times (--keys is given again whole; the host's keys of the run before the
// moment are added to it), those after it are dropped; what the show printed up to the moment is
// not printed again. So the frames after any seek are those of a run from the start with the
// same keys. A seek while paused stays paused at the moment.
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
//  - never across a scripted key, and not at all once the show was sent one.
#include "platform/viewer/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/display.h"

namespace vpc {

namespace {

// Refreshes in a stretch: half a second.
constexpr Nanos STRETCH_REFRESHES = 35;
// A part is taken to end before the moment only this long after its length without keys.
constexpr double END_MARGIN_SECONDS = 0.25;
// The last stretch ends this long before a part's length is up (a tick may come early).
constexpr Nanos LAST_STRETCH_BEFORE_END = SECOND / 2;
// Page Up this soon after a part's start goes to the part before.
constexpr Nanos PART_PREVIOUS_WITHIN = 2 * SECOND;

// Where a seek goes: the start of a part (a part index of part_count or more: past the last, the
// show's end), or a show time.
struct Target {
    int part = -1;
    Nanos time = NEVER;
};

struct Seek {
    bool active = false;
    bool from_launch = false;  // --from: a moment past the end is an error, a screenshot before it too
    bool rerun = false;        // the show runs again from its start: its output up to the moment is old
    bool pause_at_end = false;
    const ShowPart* parts = nullptr;
    int part_count = 0;
    Target target;
    std::string target_text;  // --from's value
    bool keys_before_target = false;  // a scripted key comes before the show time sought
    bool stretch_ok = false;  // the part running now ends before the moment
    Nanos stretch_until = 0;  // machine time
    std::string console;  // the show's console output, held

    // The part that plays now: counted in every run.
    int clears = 0;  // whole-screen clears since the show's clock started
    int part = 0;
    Nanos part_started = 0;  // machine time; 0 for the first part, which begins with the run
    std::vector<Nanos> part_starts;  // show time at which each part began in this run; NEVER: not yet

    // A seek back taken, for the next halt or present: where it goes, and the moment before which
    // the keys come again. A seek back ends the seek under way (active), and restart_show arms
    // the next one as it clears this: the two are never both set.
    bool restart = false;
    Target restart_target;
    Nanos restart_moment = 0;
    bool restart_paused = false;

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

Nanos origin() { return M().show_origin; }

// The show time now (where the clock stands, or stood when it was paused).
Nanos show_now() { return clock_now() - origin(); }

// Whether the part running now surely ends before the moment, and where its stretches end.
void plan_stretches() {
    Seek& s = S();
    s.stretch_ok = false;
    if (!s.active || s.part >= s.part_count) return;
    const double length = s.parts[s.part].seconds;
    if (length <= 0) return;
    if (s.target.part >= 0) {
        s.stretch_ok = s.part < s.target.part;
    } else if (!s.keys_before_target) {
        const double start = to_seconds(s.part_started - origin());
        s.stretch_ok = to_seconds(s.target.time) >= start + length + END_MARGIN_SECONDS;
    }
    s.stretch_until = s.part_started + static_cast<Nanos>(length * SECOND) - LAST_STRETCH_BEFORE_END;
}

// A part of the show begins once the screen was cleared this many times.
void enter_part(int index, Nanos now) {
    Seek& s = S();
    s.part = index;
    s.part_started = now;
    if (index < static_cast<int>(s.part_starts.size())) s.part_starts[index] = now - origin();
    plan_stretches();
}

// Whether a scripted key comes from now on before the show time `time`.
bool script_keys_before(Nanos time) {
    const KeyboardController& k = M().keyboard;
    for (size_t i = k.script_next; i < k.script.size(); ++i)
        if (k.script[i].at < time) return true;
    return false;
}

// What the seek held of the show's output goes out: standard output, held through a run again
// (what the show printed up to here it printed before: its console output, the credit line,
// only comes at its end), and what the show wrote to its console during the seek.
void release_output() {
    Seek& s = S();
    if (s.rerun) {
        host_hold_show_output(false);
        s.rerun = false;
    }
    if (!s.console.empty()) {
        std::fputs(s.console.c_str(), stdout);
        std::fflush(stdout);
        s.console.clear();
    }
}

// The moment has come: what the run shows, records and sounds starts here.
void finish() {
    Seek& s = S();
    Machine& m = M();
    s.active = false;
    if (s.from_launch) {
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
        run_end_arm(s.target.part < 0 ? s.target.time : m.virtual_now - m.show_origin);
        if (m.options.record) recording_begin();
    } else {
        skip_shots_to(show_now());
    }
    // Real time from here: the host's clock goes on from where the virtual one stands.
    if (!m.options.fast) clock_go_on_in_real_time();
    if (s.pause_at_end)
        pause_here();
    else if (!m.options.fast)
        kit_hold_output(false);
    pause_publish();
    s.pause_at_end = false;
    vga_show_on_display();
    release_output();
    if (!s.from_launch) osd_show(false);
}

// A seek takes the clock: the pause, or the real time of a run in real time, is left for the
// virtual clock, standing where the show stands, and the sound kit's output is held (the pause
// held it already). On the virtual clock and not paused there is nothing to take.
void take_the_clock() {
    Machine& m = M();
    if (!m.paused && m.virtual_clock) return;
    if (!m.paused) kit_hold_output(true);
    m.virtual_now = clock_now();  // (while paused: where the pause holds it)
    m.virtual_clock = true;
    m.paused = false;
    m.step_until = NEVER;
}

// Starts a seek on from where the show stands (or retargets the one under way).
void seek_on(const Target& target) {
    Seek& s = S();
    Machine& m = M();
    s.target = target;
    s.keys_before_target = target.part < 0 && script_keys_before(target.time);
    if (!s.active) {
        s.active = true;
        s.from_launch = false;
        s.pause_at_end = m.paused;
        take_the_clock();
    }
    plan_stretches();
    osd_show(false);
    seek_poll(clock_now());
}

// Asks for the show to run again from its start, up to `target`; the keys it was sent before
// `moment` (a show time, at most now) come again. Until the show's next halt or present nothing
// is shown, and the clock is the virtual one, standing still.
void seek_back(const Target& target, Nanos moment) {
    Seek& s = S();
    Machine& m = M();
    moment = std::max<Nanos>(0, std::min(moment, show_now()));
    if (!s.restart) {
        s.restart = true;
        s.restart_paused = s.active ? s.pause_at_end : m.paused;
        s.restart_moment = moment;
        s.active = false;
        take_the_clock();
    }
    s.restart_target = target;
    s.restart_moment = std::min(s.restart_moment, moment);
    osd_show(false);
}

// The show time at which part `index` began in this run (NEVER: not yet).
Nanos part_began(int index) {
    const Seek& s = S();
    if (index <= 0) return 0;
    return index < static_cast<int>(s.part_starts.size()) ? s.part_starts[index] : NEVER;
}

// A seek to a show time, on or back; while a seek back waits, it goes there instead.
void seek_to(Nanos time) {
    Target target;
    target.time = std::max<Nanos>(time, 0);
    if (S().restart || target.time < show_now())
        seek_back(target, target.time);
    else
        seek_on(target);
}

// A seek to the start of part `index` (past the last: the show's end), on or back.
void seek_to_part(int index) {
    if (index <= 0) {
        seek_to(0);
        return;
    }
    Target target;
    target.part = index;
    if (S().restart || index <= S().part)
        seek_back(target, part_began(index));
    else
        seek_on(target);
}

// The part that a seek under way goes to the start of (-1: none).
int part_sought() {
    const Seek& s = S();
    if (s.restart) return s.restart_target.part;
    if (s.active) return s.target.part;
    return -1;
}

// The last part that began in this run at or before show time t.
int part_at(Nanos t) {
    const Seek& s = S();
    int part = 0;
    for (int i = 1; i < static_cast<int>(s.part_starts.size()); ++i)
        if (s.part_starts[i] != NEVER && s.part_starts[i] <= t) part = i;
    return part;
}

Nanos viewer_time() { return static_cast<Nanos>(viewer_show_time() * SECOND); }

// The viewer seeks only once the show's clock runs, never in a recording (which takes every
// refresh from its start), nor while --from seeks.
bool may_seek() {
    const Machine& m = M();
    return m.show_origin != NEVER && !m.options.record && !(S().active && S().from_launch);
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
    s.parts = options.parts;
    s.part_count = options.part_count;
    s.part_starts.assign(static_cast<size_t>(std::max(options.part_count, 0)), NEVER);
    if (!options.from) return false;
    s.target_text = options.from;
    s.target = Target{};
    s.target.part = find_part(options, options.from);
    if (s.target.part < 0) {
        double seconds;
        parse_time(options.from, &s.target.time, &seconds);
        if (s.target.time <= 0) return false;
    } else if (s.parts[s.target.part].clears_before == 0) {
        return false;  // the first part begins with the show
    }
    s.keys_before_target = s.target.part < 0 && script_keys_before(s.target.time);
    s.active = true;
    s.from_launch = true;
    if (!options.fast && !options.record) kit_hold_output(true);
    s.clears = 0;
    s.part = 0;
    return true;
}

bool seeking() { return S().active || S().restart; }

Nanos seek_limit() {
    Seek& s = S();
    if (!s.active || s.target.time == NEVER || origin() == NEVER) return NEVER;
    // The seek ends at the start of the refresh that shows the moment, before anything of it
    // is drawn: the display takes its picture there, as in a run from the start.
    return refresh_start(refresh_index(origin() + s.target.time));
}

void seek_poll(Nanos now) {
    if (S().active && now >= seek_limit()) finish();
}

void seek_note_screen_cleared(Nanos now) {
    Seek& s = S();
    if (origin() == NEVER) return;
    ++s.clears;
    for (int i = s.part + 1; i < s.part_count; ++i)
        if (s.parts[i].clears_before == s.clears) {
            enter_part(i, now);
            if (s.active && i == s.target.part) finish();
            return;
        }
}

Nanos seek_stretch(Nanos now, Nanos next) {
    Seek& s = S();
    Machine& m = M();
    // A key changes what the show does next (and a pause in the first scene how long it lasts).
    if (!s.active || !s.stretch_ok || m.keyboard.script_next > 0 || !m.keyboard.log.empty()) return next;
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
    // The viewer's seek past the end: the show ended there, as it would have. (--from's seek
    // never runs the show again: nothing of its output is held but its console's.)
    if (!s.from_launch || status != 0 || host_escape_was_requested()) {
        release_output();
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
    if (!seeking()) return false;
    s.console += text;
    return true;
}

// ---- the viewer's seeks ---------------------------------------------------------------------

double viewer_show_time() {
    const Seek& s = S();
    if (origin() == NEVER) return -1;
    if (s.restart && s.restart_target.time != NEVER) return to_seconds(s.restart_target.time);
    if (s.active && s.target.time != NEVER) return to_seconds(s.target.time);
    return to_seconds(show_now());
}

int current_part() {
    const int sought = part_sought();
    return sought >= 0 ? std::min(sought, S().part_count - 1) : S().part;
}

void seek_by(double seconds) {
    if (!may_seek()) return;
    const double at = viewer_show_time() + seconds;
    seek_to(at <= 0 ? 0 : static_cast<Nanos>(at * SECOND));
}

void seek_part_previous() {
    if (!may_seek()) return;
    const int sought = part_sought();
    int part;
    if (sought >= 0) {
        part = std::min(sought, S().part_count) - 1;
    } else {
        const Nanos t = viewer_time();
        part = part_at(t);
        if (part > 0 && t - part_began(part) < PART_PREVIOUS_WITHIN) --part;
    }
    seek_to_part(part);
}

void seek_part_next() {
    if (!may_seek()) return;
    const int sought = part_sought();
    const int part = sought >= 0 ? sought : part_at(viewer_time());
    seek_to_part(std::min(part + 1, S().part_count));
}

void seek_to_start() {
    if (may_seek()) seek_to(0);
}

void seek_refresh_back() {
    const Machine& m = M();
    if (!may_seek() || !m.paused) return;
    // The picture shown is that of the refresh the paused clock stands in: the one before it.
    const Nanos k = refresh_index(m.paused_at);
    if (refresh_start(k - 1) < origin()) return;
    seek_to(refresh_start(k - 1) - origin());
}

void seek_toggle_pause_at_end() {
    Seek& s = S();
    if (s.restart)
        s.restart_paused = !s.restart_paused;
    else
        s.pause_at_end = !s.pause_at_end;
}

void loop_if_asked(int status) {
    const Machine& m = M();
    if (!m.options.loop || status != 0 || m.keyboard.escape_sent || host_escape_was_requested()) return;
    // The next run takes the screenshots again; one that this run or an earlier one took need not
    // be taken by the last, which an Esc or a signal ends.
    Target start;
    start.time = 0;
    seek_back(start, 0);
    host_unwind_show();
}

void restart_if_asked() {
    if (S().restart && !M().pic.in_handler) host_unwind_show();
}

void restart_show() {
    Seek& s = S();
    Machine& m = M();
    s.restart = false;
    machine_reset_devices(s.restart_moment);
    // The show runs again, unseen and unheard, to the moment; it is found as --from finds it.
    s.active = true;
    s.from_launch = false;
    s.rerun = true;
    s.pause_at_end = s.restart_paused;
    s.target = s.restart_target;
    if (s.target.time == NEVER && s.target.part <= 0) s.target.time = 0;
    s.keys_before_target = s.target.part < 0 && script_keys_before(s.target.time);
    s.console.clear();  // of the run left behind
    s.clears = 0;
    s.part = 0;
    s.part_started = 0;
    std::fill(s.part_starts.begin(), s.part_starts.end(), NEVER);
    s.stretch_ok = false;
    host_hold_show_output(true);
    if (!m.options.fast) kit_hold_output(true);
}

}  // namespace vpc
