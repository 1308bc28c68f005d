// Files that appear under their name only when whole: written under a temporary name beside
// their destination first, then renamed (the PNG files, the recording); and the temporaries
// that runs which were killed left behind.
#include "platform/native/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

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

// Temporaries of runs that were killed, in `folder`: named as ours, their process gone, and
// locked by no one (a run in another container or on another machine holds its lock). Each is
// removed and named.
void remove_stale_temporaries(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        const int pid = temporary_owner(e->d_name);
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM) continue;
        stale.push_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : stale) {
        const std::string path = folder + "/" + name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            (S_ISREG(st.st_mode) ? ::unlink(path.c_str()) == 0 : remove_parts_folder(fd, path)))
            std::fprintf(stderr, "lumo: removed %s, left unfinished by a run that was killed\n", path.c_str());
        ::close(fd);
    }
}

bool remove_parts_folder(int fd, const std::string& path) {
    int own = ::dup(fd);
    DIR* d = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!d) {
        if (own >= 0) ::close(own);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    for (const std::string& name : names) {
        struct stat st;
        // Only the files a run puts there: anything else keeps the folder.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(d);
    return ::rmdir(path.c_str()) == 0;
}
