// The readers under fuzzing take a path: each input is written to one file first. The file is
// unlinked as soon as it is made and reached through /proc/self/fd, so that nothing is left in
// /tmp however the run ends (at its time limit, on a report, or killed).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the input to this target's file (made once, named after `name`) and returns a path that
// opens it, or nullptr if it could not be written.
inline const char* write_fuzz_input(const char* name, const uint8_t* data, size_t size) {
    static int fd = -1;
    static std::string path = [name] {
        std::string pattern = std::string("/tmp/lumo-fuzz-") + name + "-XXXXXX";
        fd = ::mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::unlink(pattern.c_str());
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    if (::ftruncate(fd, 0) != 0) return nullptr;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return nullptr;
        done += static_cast<size_t>(n);
    }
    return path.c_str();
}
