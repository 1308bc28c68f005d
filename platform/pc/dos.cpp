// Host files, the console and program exit.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine_internal.h"
#include "platform/pc.h"
#include "platform/viewer/seek.h"

// AddressSanitizer's builds (LUMO_ASAN, the fuzzing build) check for leaks at the program's end.
#if defined(__SANITIZE_ADDRESS__)
#define LUMO_LEAK_CHECK
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_LEAK_CHECK
#endif
#endif
#ifdef LUMO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

// D-Bus, which SDL's X11 video starts, loses a read buffer of its own (even once SDL has closed
// the connection): that block is D-Bus's, not the show's. Nothing of the show runs inside D-Bus.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
// Without a word about it when it is used: the show's output stays the show's.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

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

QuietStderr::~QuietStderr() { end(); }

void QuietStderr::end() {
    if (saved < 0) return;
    ::dup2(saved, 2);
    ::close(saved);
    saved = -1;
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

// `.NAME.lumo-PID.part`. A NAME too long for that to fit the longest name the folder takes is
// cut (never inside a UTF-8 character) and followed by `~` and eight hex digits of a hash of the
// whole name, so that two long names that begin alike still get two temporaries.
std::string temporary_beside(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string suffix = ".lumo-" + std::to_string(::getpid()) + ".part";
    long longest = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = 255;
    const size_t room = static_cast<size_t>(longest) - std::min<size_t>(longest, 1 + suffix.size());
    if (base.size() > room && room > 9) {
        uint32_t hash = 2166136261u;  // FNV-1a
        for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
        char tag[10];
        std::snprintf(tag, sizeof tag, "~%08x", hash);
        size_t keep = room - 9;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
        base = base.substr(0, keep) + tag;
    }
    return dir + "." + base + suffix;
}

int temporary_owner(const std::string& name) {
    const std::string tag = ".lumo-", end = ".part";
    if (name.size() < 1 + tag.size() + 1 + end.size() || name[0] != '.' ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return 0;
    const size_t digits_end = name.size() - end.size();
    size_t digits = digits_end;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == digits_end || digits_end - digits > 9 || digits < 1 + tag.size() ||
        name.compare(digits - tag.size(), tag.size(), tag) != 0)
        return 0;
    return static_cast<int>(std::stol(name.substr(digits, digits_end - digits)));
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
#ifdef LUMO_LEAK_CHECK
    // _exit runs no exit handlers, LeakSanitizer's among them: its check runs here, over the
    // whole show, and a leak ends the program with its report and its exit code.
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}
