// The screenshots of --shot-at: PNG files of the picture the display showed at given show times.
#include <algorithm>
#include <cstdio>

#include "platform/machine_state.h"
#include "platform/png.h"

namespace vpc {

namespace {
std::string shot_path(const Shot& s) {
    Machine& m = M();
    return (m.shot_dir.empty() ? std::string(".") : m.shot_dir) + "/" + s.name;
}
}  // namespace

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

Nanos next_shot_time() {
    Machine& m = M();
    Nanos origin = m.show_origin.load();
    if (origin == NEVER || m.shot_next >= m.shots.size()) return NEVER;
    return origin + from_seconds(m.shots[m.shot_next].at);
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

}  // namespace vpc
