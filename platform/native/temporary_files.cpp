// Files that appear under their name only when whole: written under a temporary name beside
// their destination first, then renamed (the PNG files, the recording).
#include "platform/native/temporary_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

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

