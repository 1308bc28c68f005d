// A 64-bit FNV-1a fingerprint of bytes, for tests that hold a known result as one number.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t FINGERPRINT_START = 0xcbf29ce484222325ull;

// The fingerprint of n bytes, going on from the fingerprint h of the bytes before them.
inline uint64_t fingerprint(const void* bytes, size_t n, uint64_t h = FINGERPRINT_START) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
    return h;
}
