// The readers under fuzzing take a path: each input is written to one temporary file first.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the input to this target's temporary file (made once, named after `name`) and returns
// its path, or nullptr if it could not be written.
inline const char* write_fuzz_input(const char* name, const uint8_t* data, size_t size) {
    static std::string path = [name] {
        std::string pattern = std::string("/tmp/lumo-fuzz-") + name + "-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return pattern;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path.c_str();
}
