// Host files in a browser: the page's files, in emscripten's file system in memory (the data set
// packed with the page in /data, one's own files in /own, the screenshots' folder). Nothing there
// is a FIFO or a device, no other process shares it, and the page's memory takes every file it
// is given. The page is no terminal: its console is the text that the page shows.
#include "platform/host/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

FILE* host_open(const std::string& path, const char* mode) {
    struct stat st;
    if (mode[0] == 'r' && !std::strchr(mode, '+') && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    return std::fopen(path.c_str(), mode);
}

// A page saves its pictures as downloads, and takes its options from its address: it has no
// folders of the user's.
std::string host_config_folder() { return ""; }
std::string host_pictures_folder() { return ""; }
bool host_make_folders(const std::string& path, std::string* why) {
    *why = "a page has no folders of the user's";
    return host_exists(path);
}
std::string host_absolute_path(const std::string& path) { return path; }

bool host_input_is_terminal() { return false; }
bool host_errors_are_terminal() { return false; }
