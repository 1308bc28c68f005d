// What both hosts' files answer alike: each has a POSIX file system (natively the system's, in a
// browser emscripten's in memory), so whether a name is there, which entry of a folder a name is
// without regard to case, a file's size and whether a folder takes new files are asked of it the
// same way.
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
    for (dirent* e; found.empty() && (e = ::readdir(d));)
        if (::strcasecmp(e->d_name, name.c_str()) == 0) found = e->d_name;
    ::closedir(d);
    return found;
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
