// Any file through load_picture (GIF, then PCX) into a 320×200 buffer: nothing may be written
// outside the buffer nor read outside the decoders' tables.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = [] {
        char pattern[] = "/tmp/lumo-fuzz-picture-XXXXXX";
        int fd = ::mkstemp(pattern);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(pattern);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The buffer is exactly 64000 bytes on the heap, so that AddressSanitizer sees any write past it.
    uint8_t* dest = static_cast<uint8_t*>(std::malloc(64000));
    std::memset(dest, 0, 64000);
    load_picture(path.c_str(), dest, 64000, size > 0 && (data[size - 1] & 1));
    if (last_picture_pixels > 64000) std::abort();
    std::free(dest);
    return 0;
}
