// F12 in the window: the picture the window shows, at the show's own size, as a PNG file in the
// current directory, named by the wall clock to the millisecond. The file appears whole or not at
// all (write_png_rgb writes it under a temporary name first), and never over a file that is there.
#include "platform/viewer/window_picture.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/files.h"
#include "platform/host/png.h"

namespace {
std::atomic<bool> lost_file{false};
}  // namespace

std::string window_picture_name(const struct timespec& wall_clock) {
    struct tm local;
    localtime_r(&wall_clock.tv_sec, &local);
    char name[64];
    std::snprintf(name, sizeof name, "lumo-%04d%02d%02d-%02d%02d%02d-%03d.png", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(wall_clock.tv_nsec / 1000000));
    return name;
}

bool save_window_picture(const uint8_t* rgb, int width, int height, std::string* name, std::string* error) {
    struct timespec now;
    std::timespec_get(&now, TIME_UTC);
    // Two pictures in one millisecond: the second takes the next millisecond's name.
    for (int tries = 0;; ++tries) {
        *name = window_picture_name(now);
        if (!host_name_taken(*name)) break;
        if (tries == 1000) {
            *error = "every name of that second is taken";
            return false;
        }
        now.tv_nsec += 1000000;
        if (now.tv_nsec >= 1000000000) {
            now.tv_nsec -= 1000000000;
            now.tv_sec += 1;
        }
    }
    errno = 0;
    if (write_png_rgb(name->c_str(), rgb, width, height)) return true;
    *error = errno ? std::strerror(errno) : "the PNG could not be written";
    return false;
}

void take_window_picture(const uint8_t* rgb, int width, int height) {
    std::string name, error;
    if (save_window_picture(rgb, width, height, &name, &error)) {
        std::printf("%s\n", name.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "lumo: cannot save the picture as %s: %s\n", name.c_str(), error.c_str());
        lost_file.store(true);
    }
}

bool window_picture_lost() { return lost_file.load(); }
