// F12 in the window: the picture the window shows as a PNG file in the screenshot folder, named
// by the wall clock to the millisecond. The file appears whole or not at all (write_png_rgb writes
// it under a temporary name first), and never over a file that is there.
#include "platform/viewer/window_picture.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/files.h"
#include "platform/viewer/shot_picture.h"

namespace {
std::atomic<bool> lost_file{false};

// Set before the window opens, read on the display's thread after.
struct Setup {
    std::string folder = ".";
    bool make_folder = false;  // the Pictures folder's Lumo/: made when the first picture is saved
    int scale = 0;
    PictureScale mode = PictureScale::SHARP;
};
Setup& P() {
    static Setup* p = new Setup;
    return *p;
}
}  // namespace

void window_picture_setup(const char* shot_dir, int scale, PictureScale mode) {
    Setup& p = P();
    p.scale = scale;
    p.mode = mode;
    p.make_folder = false;
    if (shot_dir) {
        p.folder = shot_dir;
        return;
    }
    const std::string pictures = host_pictures_folder();
    p.folder = pictures.empty() ? "." : pictures + "/Lumo";
    p.make_folder = !pictures.empty();
}

std::string window_picture_folder() { return P().folder; }

std::string window_picture_name(const struct timespec& wall_clock) {
    struct tm local;
    localtime_r(&wall_clock.tv_sec, &local);
    char name[64];
    std::snprintf(name, sizeof name, "lumo-%04d%02d%02d-%02d%02d%02d-%03d.png", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(wall_clock.tv_nsec / 1000000));
    return name;
}

bool save_window_picture(const uint8_t* rgb, int width, int height, std::string* path, std::string* error) {
    const Setup& p = P();
    const std::string folder = host_absolute_path(p.folder);
    if (p.make_folder && !host_make_folders(folder, error)) {
        *path = folder;
        return false;
    }
    struct timespec now;
    std::timespec_get(&now, TIME_UTC);
    // Two pictures in one millisecond: the second takes the next millisecond's name.
    for (int tries = 0;; ++tries) {
        *path = folder + (folder == "/" ? "" : "/") + window_picture_name(now);
        if (!host_name_taken(*path)) break;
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
    if (write_shot_png(path->c_str(), rgb, width, height, p.scale, p.mode)) return true;
    *error = errno ? std::strerror(errno) : "the PNG could not be written";
    return false;
}

void take_window_picture(const uint8_t* rgb, int width, int height) {
    std::string path, error;
    if (save_window_picture(rgb, width, height, &path, &error)) {
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "lumo: cannot save the picture as %s: %s\n", path.c_str(), error.c_str());
        lost_file.store(true);
    }
}

bool window_picture_lost() { return lost_file.load(); }
