// The screenshots of --shot-at: PNG files of the picture the display showed at given show times.
#include <algorithm>
#include <cstdio>

#include "platform/machine_state.h"
#include "platform/png.h"

namespace vpc {

namespace {
std::string shot_path(const Shot& s) {
    const Screenshots& sh = M().shots;
    return (sh.dir.empty() ? std::string(".") : sh.dir) + "/" + s.name;
}
}  // namespace

// Shot times count from the show's origin, so nothing is due until that is set; NEVER also marks a
// list that is used up.
Nanos next_shot_time() {
    const Machine& m = M();
    if (m.show_origin == NEVER || m.shots.next >= m.shots.list.size()) return NEVER;
    return m.show_origin + m.shots.list[m.shots.next].at;
}

// Catches up on every shot due by now. Each entry is consumed before its write, so a failed write
// or a missing sample is not retried.
void write_due_shots(Nanos now) {
    Machine& m = M();
    Screenshots& sh = m.shots;
    while (next_shot_time() <= now) {
        const Shot& s = sh.list[sh.next++];
        if (m.vga.have_sample) {
            if (!write_png_rgb(shot_path(s).c_str(), m.vga.sample_rgb.data(), m.vga.sample_w, m.vga.sample_h))
                std::fprintf(stderr, "lumo: cannot write %s\n", shot_path(s).c_str());
        }
    }
}

// On a malformed entry, those already parsed stay in out, unsorted.
bool parse_shots(const char* text, std::vector<Shot>* out, std::string* error) {
    for (const std::string& entry : split(text, ',')) {
        Nanos at;
        double seconds;
        if (!parse_time(entry, &at, &seconds)) {
            *error = "malformed --shot-at time '" + entry + "'";
            return false;
        }
        char name[64];
        // Zero-padded to seven characters: 83.5 seconds gives shot-0083.50.png.
        std::snprintf(name, sizeof name, "shot-%07.2f.png", seconds);
        out->push_back({at, name});
    }
    // next_shot_time looks only at the next entry, so times must ascend; equal times keep their
    // order.
    std::stable_sort(out->begin(), out->end(), [](const Shot& a, const Shot& b) { return a.at < b.at; });
    return true;
}

}  // namespace vpc
