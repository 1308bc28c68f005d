// The end of a run that the viewer asked for: --to T ends it at show time T, --length S that many
// seconds after it starts (at show time 0, or where --from put it). It ends there as on Esc: the
// key comes to the show at that moment as a scripted Esc does, so on the virtual clock a
// recording's last frame is the refresh that shows that moment, the same in every run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/viewer/viewer.h"

namespace vpc {

namespace {

// The show time at which the run ends, given the show time at which it starts: the earlier of
// the two when both are given (as mpv's --end and --length); `by` names the option that sets it
// ("--length 10").
bool end_time(const MachineOptions& options, Nanos start, Nanos* at, std::string* by) {
    double seconds;
    Nanos t;
    bool found = false;
    if (options.to && parse_time(options.to, &t, &seconds)) {
        *at = t;
        *by = std::string("--to ") + options.to;
        found = true;
    }
    if (options.length && parse_time(options.length, &t, &seconds) && (!found || start + t < *at)) {
        *at = start + t;
        *by = std::string("--length ") + options.length;
        found = true;
    }
    return found;
}

}  // namespace

bool parse_run_end(const MachineOptions& options, const std::vector<Shot>& shots, std::string* error) {
    Nanos t;
    double seconds;
    if (options.to && !parse_time(options.to, &t, &seconds)) {
        *error = std::string("--to takes seconds of show time, not '") + options.to + "'";
        return false;
    }
    if (options.length && (!parse_time(options.length, &t, &seconds) || t <= 0)) {
        *error = std::string("--length takes a number of seconds above 0, not '") + options.length + "'";
        return false;
    }
    // A --from in seconds is known now; one that names a part is checked where the part begins.
    Nanos from = 0;
    if (options.from && !parse_time(options.from, &from, &seconds)) return true;
    Nanos end;
    std::string by;
    if (!end_time(options, from, &end, &by)) return true;
    if (end <= from) {
        *error = by + " is not after the run's start (" +
                 (options.from ? std::string("--from ") + options.from : std::string("0 s")) + ")";
        return false;
    }
    // A screenshot after the end would never be taken.
    for (const Shot& shot : shots)
        if (shot.at > end) {
            char text[64];
            std::snprintf(text, sizeof text, "--shot-at %g", to_seconds(shot.at));
            *error = std::string(text) + " comes after the run's end (" + by + ")";
            return false;
        }
    return true;
}

void run_end_arm(Nanos start) {
    Machine& m = M();
    Nanos end;
    std::string by;
    if (!end_time(m.options, start, &end, &by)) return;
    if (end <= start) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumo: %s is not after the run's start (%.2f s)\n", by.c_str(), to_seconds(start));
        std::fflush(nullptr);
        std::_Exit(2);
    }
    // The press and its release, among the keys still to come, and among those of --keys, which
    // a run again from the start (a seek back) is given.
    KeyboardController& k = m.keyboard;
    const auto earlier = [](const ScriptKey& a, const ScriptKey& b) { return a.at < b.at; };
    const uint8_t release = SCANCODE_ESC | 0x80;
    for (ScriptKey key : {ScriptKey{end, SCANCODE_ESC}, ScriptKey{end + KEY_HOLD, release}}) {
        k.script.insert(std::upper_bound(k.script.begin() + static_cast<long>(k.script_next), k.script.end(), key, earlier),
                        key);
        k.given.insert(std::upper_bound(k.given.begin(), k.given.end(), key, earlier), key);
    }
}

}  // namespace vpc
