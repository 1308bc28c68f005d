// The screenshots of --shot-at: PNG files of the picture the display showed at given show times,
// at its own size with the shape of its pixels at 4:3, or scaled (--shot-scale, by --scale).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/files.h"
#include "platform/viewer/shot_picture.h"
#include "platform/viewer/viewer.h"

namespace vpc {

std::string shot_path(const std::string& dir, const Shot& shot) { return dir + "/" + shot.name; }

// Shot times count from the show's start, so show_origin turns them into machine time;
// write_due_shots polls this until nothing more is due.
Nanos next_shot_time() {
    const Machine& m = M();
    if (m.show_origin == NEVER || m.shots.next >= m.shots.list.size()) return NEVER;
    return m.show_origin + m.shots.list[m.shots.next].at;
}

// Shots that fall due by the same call are all written from the one picture the display holds now.
void write_due_shots(Nanos now) {
    Machine& m = M();
    Screenshots& sh = m.shots;
    while (next_shot_time() <= now) {
        // Taken means handled, even if the write below fails: failed carries that, so
        // report_untaken_shots does not name the shot a second time. Advancing next before the
        // write also means a failed shot is not retried in this loop.
        sh.taken[sh.next] = true;
        const std::string path = shot_path(sh.dir, sh.list[sh.next++]);
        if (!m.vga.have_sample) {
            std::fprintf(stderr, "lumo: screenshot %s not taken: the display showed no picture (text mode)\n",
                         path.c_str());
            sh.failed = true;
        } else if (!write_shot_png(path.c_str(), m.vga.sample_rgb.data(), m.vga.sample_w, m.vga.sample_h, sh.scale,
                                   m.options.scale)) {
            std::fprintf(stderr, "lumo: cannot write %s (%s)\n", path.c_str(), std::strerror(errno));
            sh.failed = true;
        }
    }
}

// Needs the list sorted by time. With shots at 1, 2 and 5 s and none taken, a seek to 3 s marks
// the first two passed and leaves next at 2; a seek back to 2 s sets next to 1 and clears the
// marks from there, as a shot exactly at the moment is still to come.
void skip_shots_to(Nanos moment) {
    Screenshots& sh = M().shots;
    size_t next = 0;
    while (next < sh.list.size() && sh.list[next].at < moment) ++next;
    // Shots before the old next were already taken or marked; on a seek back this loop does
    // nothing.
    for (size_t i = sh.next; i < next; ++i) sh.passed[i] = true;
    // taken stays set, so a shot written before a seek back still counts if the show ends before
    // it comes round again.
    for (size_t i = next; i < sh.list.size(); ++i) sh.passed[i] = false;
    sh.next = next;
}

bool report_untaken_shots() {
    Machine& m = M();
    Screenshots& sh = m.shots;
    char ended[64];
    if (m.show_origin == NEVER)
        std::snprintf(ended, sizeof ended, "the show ended before it started");
    else
        std::snprintf(ended, sizeof ended, "the show ended at %.2f s", to_seconds(clock_now() - m.show_origin));
    // Failed writes are marked taken and skipped below, so they must count here.
    bool all = !sh.failed;
    for (size_t i = 0; i < sh.list.size(); ++i) {
        if (sh.taken[i]) continue;
        all = false;
        const std::string path = shot_path(sh.dir, sh.list[i]);
        if (sh.passed[i])
            std::fprintf(stderr, "lumo: screenshot %s not taken: a seek went past %.2f s\n", path.c_str(),
                         to_seconds(sh.list[i].at));
        else
            std::fprintf(stderr, "lumo: screenshot %s not taken: %s\n", path.c_str(), ended);
    }
    return all;
}

bool check_shot_files(const char* shot_dir, const std::vector<Shot>& shots, std::string* error) {
    const std::string dir = shot_dir ? shot_dir : ".";
    std::string why;
    if (!folder_writable(dir, &why)) {
        *error = (shot_dir ? "--shot-dir '" + dir + "': " : std::string("--shot-at: the current folder ")) + why;
        return false;
    }
    // Names are compared, not times: 1.001 s and 1.004 s both give shot-0001.00.png, and the later
    // would replace the earlier.
    for (size_t i = 1; i < shots.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (shots[i].name == shots[j].name) {
                *error = "--shot-at: two times give the same file name " + shot_path(dir, shots[i]) +
                         " (names keep two decimals)";
                return false;
            }
    return true;
}

bool parse_shot_scale(const char* text, int* scale, std::string* error) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // Rejects text without digits and trailing characters such as 3x; strtol clamps an overflowing
    // number, which the range then refuses.
    if (end == text || *end || n < 1 || n > 8) {
        *error = std::string("--shot-scale takes a whole number from 1 to 8, not '") + text + "'";
        return false;
    }
    *scale = static_cast<int>(n);
    return true;
}

// On a malformed entry, the entries before it are already in out, unsorted.
bool parse_shots(const char* text, std::vector<Shot>* out, std::string* error) {
    for (const std::string& entry : split(text, ',')) {
        Nanos at;
        double seconds;
        if (!parse_time(entry, &at, &seconds)) {
            *error = "malformed --shot-at time '" + entry + "'";
            return false;
        }
        char name[64];
        // Zero-padded to seven characters, so 12.5 s gives shot-0012.50.png.
        std::snprintf(name, sizeof name, "shot-%07.2f.png", seconds);
        out->push_back({at, name});
    }
    // next_shot_time and skip_shots_to walk the list by index and rely on this order.
    std::stable_sort(out->begin(), out->end(), [](const Shot& a, const Shot& b) { return a.at < b.at; });
    return true;
}

}  // namespace vpc
