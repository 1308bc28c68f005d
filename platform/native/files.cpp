// Host files through POSIX: the machine's DOS files, its sound kit, its screenshots and the
// recorder find, open and write their files here, and ask whether the console is a terminal.
#include "platform/host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool host_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool host_name_taken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string host_name_without_case(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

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

uint64_t host_file_size(FILE* file) {
    struct stat st;
    if (::fstat(::fileno(file), &st) == 0 && st.st_size > 0) return static_cast<uint64_t>(st.st_size);
    return 0;
}

bool folder_writable(const std::string& folder, std::string* why) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        *why = errno == ENOENT ? "does not exist" : std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = "is not a folder";
        return false;
    }
    // The permission bits do not tell (root, read-only mounts): make a file there and remove it.
    std::string probe = folder + "/.lumo-" + std::to_string(::getpid()) + ".probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = std::string("cannot be written (") + std::strerror(errno) + ")";
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool host_input_is_terminal() { return ::isatty(0) == 1; }
bool host_errors_are_terminal() { return ::isatty(2) == 1; }
