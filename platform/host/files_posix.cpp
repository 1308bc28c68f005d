// What both hosts' files answer alike: each has a POSIX file system (natively the system's, in a
// browser emscripten's in memory), so whether a name is there, and which entry of a folder a name
// is without regard to case, are asked of it the same way.
#include "platform/host/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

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
    for (dirent* e; found.empty() && (e = ::readdir(d));)
        if (::strcasecmp(e->d_name, name.c_str()) == 0) found = e->d_name;
    ::closedir(d);
    return found;
}
