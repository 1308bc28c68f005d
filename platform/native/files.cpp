// Host files through POSIX: the machine's DOS files, its sound kit, its screenshots and the
// recorder find, open and write their files here, and ask whether the console is a terminal.
#include "platform/host/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

FILE* host_open(const std::string& path, const char* mode) {
    if (mode[0] != 'r' || std::strchr(mode, '+')) return std::fopen(path.c_str(), mode);
    // A file is read from a regular file only: a folder or a device would read as nothing, and
    // opening a FIFO would wait for a writer (so it is opened without waiting, then refused).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool found = ::fstat(fd, &st) == 0;
    if (!found || !S_ISREG(st.st_mode)) {
        const int error = !found ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

namespace {
std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
}  // namespace

std::string host_config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return without_trailing_slashes(xdg);
    const std::string home = home_folder();
    return home.empty() ? "" : without_trailing_slashes(home + "/.config");
}

// user-dirs.dirs holds lines of the shell's form, XDG_PICTURES_DIR="$HOME/Pictures": the value
// in double quotes, an absolute path or one that begins with $HOME, backslash escapes inside.
std::string host_pictures_folder() {
    const std::string home = home_folder();
    const std::string config = host_config_folder();
    if (config.empty()) return "";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string found;
    const std::string key = "XDG_PICTURES_DIR=";
    for (std::string line; std::getline(file, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() < 2 || value[0] != '"') continue;
        std::string path;
        bool closed = false;
        for (size_t i = 1; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                path += value[++i];
            } else if (value[i] == '"') {
                closed = true;
                break;
            } else {
                path += value[i];
            }
        }
        if (!closed || path.find('\0') != std::string::npos) continue;  // no path holds a NUL
        if (path.rfind("$HOME", 0) == 0 && (path.size() == 5 || path[5] == '/')) {
            if (home.empty()) continue;
            path = home + path.substr(5);
        } else if (path.empty() || path[0] != '/') {
            continue;  // neither absolute nor in the home folder: not a value xdg-user-dirs writes
        }
        found = path;  // the last line that sets it counts, as in the shell
    }
    if (found.empty() || without_trailing_slashes(found) == without_trailing_slashes(home)) return "";
    return without_trailing_slashes(found);
}

bool host_make_folders(const std::string& path, std::string* why) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
        *why = part + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = path + ": not a folder";
        return false;
    }
    return true;
}

std::string host_absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here) return path;
    std::string whole = here;
    std::free(here);
    if (path.empty() || path == ".") return whole;
    const std::string rest = path.rfind("./", 0) == 0 ? path.substr(2) : path;
    return whole + (whole == "/" ? "" : "/") + rest;
}

bool host_input_is_terminal() { return ::isatty(0) == 1; }
bool host_errors_are_terminal() { return ::isatty(2) == 1; }
