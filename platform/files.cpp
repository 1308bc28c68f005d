// Host files, the console and program exit.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine_internal.h"
#include "platform/pc.h"
#include "platform/seek.h"

namespace {
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case, or "" if none.
std::string match_case(const std::string& dir, const std::string& name) {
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

// Maps a DOS path onto the host: separators become '/', relative paths start at the data
// directory, and a component that does not exist as written is looked up without case.
std::string host_path(const char* dos_path) {
    std::string path(dos_path);
    for (char& c : path)
        if (c == '\\') c = '/';
    const char* data_dir = machine_options().data_dir;
    const bool relative = path.empty() || path[0] != '/';
    const std::string base(relative ? (data_dir && *data_dir ? data_dir : ".") : "");
    std::string exact = base;
    if (!exact.empty()) exact += '/';
    exact += path;
    if (exists(exact)) return exact;

    std::string resolved = base;
    size_t pos = 0;
    if (base.empty()) {  // absolute path: keep the leading slash
        resolved = "";
        pos = 1;
    }
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        std::string next = resolved + "/" + part;
        if (!exists(next)) {
            std::string other = match_case(resolved.empty() ? "/" : resolved, part);
            if (other.empty()) return exact;
            next = resolved + "/" + other;
        }
        resolved = next;
    }
    return resolved;
}
}  // namespace

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    saved = ::dup(2);
    ::dup2(null_fd, 2);
    ::close(null_fd);
}

QuietStderr::~QuietStderr() {
    if (saved < 0) return;
    ::dup2(saved, 2);
    ::close(saved);
}

FILE* dos_fopen(const char* dos_path, const char* mode) {
    if (!dos_path) return nullptr;
    const std::string path = host_path(dos_path);
    if (mode[0] != 'r' || std::strchr(mode, '+')) return std::fopen(path.c_str(), mode);
    // An asset is read from a regular file only: a folder or a device would read as nothing, and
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

std::string temporary_beside(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".lumo-" + std::to_string(::getpid()) + ".part";
}

void console_write(const char* text) {
    recorder_clear_progress();
    if (vpc::seek_hold_console(text)) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void console_error(const char* text) {
    recorder_clear_progress();
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void dos_exit(int status) {
    vpc::seek_show_ended(status);
    // What the user asked to keep and did not get makes a run that ended well a failure.
    if (!machine_stop() && status == 0) status = 1;
    std::fflush(nullptr);
    ::_exit(status);
}
