// Any file through load_picture (GIF, then PCX) into a 320×200 buffer: nothing may be written
// outside the buffer nor read outside the decoders' tables.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "assets/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = write_fuzz_input("picture", data, size);
    if (!path) return 0;

    // The buffer is exactly 64000 bytes on the heap, so that AddressSanitizer sees any write past it.
    uint8_t* dest = static_cast<uint8_t*>(std::malloc(64000));
    std::memset(dest, 0, 64000);
    load_picture(path, dest, 64000, size > 0 && (data[size - 1] & 1));
    if (last_picture_pixels > 64000) std::abort();
    std::free(dest);
    return 0;
}
