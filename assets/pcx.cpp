// PCX decoder.
#include "assets/pcx.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/gif.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"

namespace {
constexpr int PCX_HEADER_SIZE = 128;

// Past the end of the file every byte reads as 0xFF.
inline int pcx_byte(FILE* file) {
    // A truncated file still ends the decode: each missing byte reads as a run marker of 63 with
    // value 0xFF, which fills the remaining rows.
    int c = getc_unlocked(file);
    return c == EOF ? 0xFF : c;
}

inline int header_word(const uint8_t* header, int offset) {
    return header[offset] | (header[offset + 1] << 8);
}
}  // namespace

// Opens a stream of its own, so load_pcx can call it without moving its own read position.
long file_size(const char* path) {
    FILE* file = dos_fopen(path, "rb");
    if (!file) return 0;
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    return size < 0 ? 0 : size;
}

int load_pcx(const char* path, uint8_t* dest, size_t dest_size, int set_dac) {
    FILE* file = dos_fopen(path, "rb");
    if (!file) {
        picture_file_error = errno;
        return 0;
    }
    const long start = std::ftell(file);

    uint8_t header[PCX_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, file) != sizeof header || header[0] != 0x0A ||
        header[1] != 5 || header[2] != 1 || (header[3] == 8 && header[65] != 1)) {
        // A file that is merely too short or of another format leaves picture_file_error alone.
        if (std::ferror(file)) picture_file_error = errno ? errno : EIO;
        std::fclose(file);
        return 0;
    }
    const int bits_per_pixel = header[3];
    const int planes = header[65];
    // The header gives inclusive corners, so 0 to 319 is 320 pixels. Reversed corners give zero or
    // less, and the loops below then write nothing.
    const int width = header_word(header, 8) - header_word(header, 4) + 1;
    const int height = header_word(header, 10) - header_word(header, 6) + 1;

    if (bits_per_pixel == 1 && planes == 4) {
        std::memset(picture_palette, 0, sizeof picture_palette);
        // Drops 8-bit components to 6 bits, so 255 becomes 63; entries 16 to 255 stay black from
        // the memset.
        for (int k = 0; k < 48; ++k) picture_palette[k] = header[16 + k] >> 2;
    } else if (bits_per_pixel == 8 && planes == 1) {
        // The 256-colour palette is the last 768 bytes of the file (after a marker byte that is
        // not checked).
        std::fseek(file, start + file_size(path) - 768, SEEK_SET);
        for (int k = 0; k < 768; ++k) picture_palette[k] = static_cast<uint8_t>(pcx_byte(file) >> 2);
        if (set_dac) {
            for (int k = 0; k < 256; ++k)
                set_dac_entry(static_cast<uint8_t>(k), picture_palette[k * 3], picture_palette[k * 3 + 1],
                              picture_palette[k * 3 + 2]);
        }
    } else {
        std::fclose(file);
        return 0;
    }

    std::fseek(file, start + PCX_HEADER_SIZE, SEEK_SET);
    // With no buffer the row loop never starts: the palette is still loaded and the result is 1.
    if (!dest) dest_size = 0;
    size_t row = 0;  // where the current row starts in dest
    for (int y = 0; y < height && row < dest_size; ++y) {
        if (width > 0) {
            // The 1-bit planes are ORed in below, so the row must start at zero.
            size_t clear = dest_size - row;
            if (clear > static_cast<size_t>(width)) clear = static_cast<size_t>(width);
            std::memset(dest + row, 0, clear);
        }
        size_t out = row;
        for (int plane = 0; plane < planes; ++plane) {
            out = row;
            int x = 0;
            while (x < width) {
                int value = pcx_byte(file);
                int run = 1;
                // Two top bits set mark a run: 0xC5 0x07 is the byte 7 five times, and 0xC0
                // consumes its value byte but yields nothing.
                if ((value & 0xC0) == 0xC0) {
                    run = value & 0x3F;
                    value = pcx_byte(file);
                }
                // A run that would pass the end of the row is cut there.
                for (; run > 0 && x < width; --run) {
                    if (bits_per_pixel == 8) {
                        if (out < dest_size) dest[out] = static_cast<uint8_t>(value);
                        ++out;
                        ++x;
                    } else {
                        for (int bit = 7; bit >= 0; --bit) {
                            // Each plane adds one bit of the colour index: a pixel set in planes 0
                            // and 2 becomes 1 + 4 = 5.
                            if (out < dest_size) dest[out] |= static_cast<uint8_t>(((value >> bit) & 1) << plane);
                            ++out;
                        }
                        x += 8;
                    }
                }
            }
        }
        row = out;
    }
    last_picture_pixels = row < dest_size ? row : dest_size;
    // A read error midway is recorded, yet the result stays 1 because the missing bytes were taken
    // as 0xFF.
    if (std::ferror(file)) picture_file_error = errno ? errno : EIO;
    std::fclose(file);
    return 1;
}
