// GIF decoder and the picture loader.
//
// The decoder reads one image of a GIF file: the global colour table becomes picture_palette
// (shifted into 6 bits), and the LZW image data is written to the destination one byte per pixel
// in stored order, row after row. Extension blocks before the image and a local colour table are
// stepped over; the local table is not used and interlaced images are not de-interlaced.
#include "assets/gif.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assets/asset_notes.h"
#include "assets/pcx.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"

uint8_t picture_palette[768];
int last_picture_decoder = PICTURE_NONE;
size_t last_picture_pixels = 0;
int picture_file_error = 0;

namespace {
// The LZW minimum code size of a GIF that load_gif refused for it (EOF: the file ended before
// it), or NO_CODE_SIZE.
constexpr int NO_CODE_SIZE = -2;
int refused_code_size = NO_CODE_SIZE;

// Keeps the error of a read that failed on the file (not its end).
void note_read_error(FILE* file) {
    if (std::ferror(file)) picture_file_error = errno ? errno : EIO;
}

constexpr int LZW_TABLE_SIZE = 4097;
constexpr int MAX_CODE_SIZE = 12;

// The low s bits, for a code size s of 1..12.
constexpr int code_mask[MAX_CODE_SIZE + 1] = {0x000, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F,
                                              0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// Code reader state, reset for every picture. The stream is read by this thread only, so the
// byte reads skip the stream lock.
FILE* gif_file;
int code_size;
int current_byte;
int bits_left;        // bits of current_byte not yet used
int block_bytes_left; // bytes of the current data sub-block not yet used
const uint8_t* block_next;
uint8_t block_buffer[255];
bool data_ended;      // a zero-length sub-block or the end of the file was met

void reset_code_reader(FILE* file) {
    gif_file = file;
    current_byte = 0;
    bits_left = 0;
    block_bytes_left = 0;
    block_next = block_buffer;
    data_ended = false;
}

// The next byte of the image data, refilling the sub-block when its bytes are used up; -1 once
// the data has ended (block terminator or end of file).
inline int next_data_byte() {
    if (block_bytes_left == 0) {
        if (data_ended) return -1;
        int length = getc_unlocked(gif_file);
        if (length == EOF || length == 0) {
            data_ended = true;
            return -1;
        }
        int count = 0;
        while (count < length) {
            int c = getc_unlocked(gif_file);
            if (c == EOF) {
                data_ended = true;
                break;
            }
            block_buffer[count++] = static_cast<uint8_t>(c);
        }
        if (count == 0) return -1;
        block_next = block_buffer;
        block_bytes_left = count;
    }
    --block_bytes_left;
    return *block_next++;
}

// Steps over data sub-blocks up to and including the zero-length terminator.
void skip_sub_blocks(FILE* file) {
    for (;;) {
        int length = getc_unlocked(file);
        if (length == EOF || length == 0) return;
        for (int k = 0; k < length; ++k)
            if (getc_unlocked(file) == EOF) return;
    }
}

// The LZW decoding loop; returns the number of pixels written to dest.
size_t decode_lzw(int min_code_size, uint8_t* dest, size_t dest_size, uint8_t* pixel_stack,
                  uint8_t* suffix, uint16_t* prefix) {
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    const int first_free = clear + 2;
    int next = first_free;
    code_size = min_code_size + 1;
    int limit = 1 << code_size;
    int previous_code = 0;
    int first_char = 0;

    uint8_t* out = dest;
    uint8_t* const out_end = dest + dest_size;
    while (out < out_end) {
        int code = read_code();
        if (code < 0 || code == end) break;

        if (code == clear) {
            code_size = min_code_size + 1;
            next = first_free;
            limit = 1 << code_size;
            do {
                code = read_code();
            } while (code == clear);
            if (code < 0 || code == end) break;
            if (code >= next) code = 0;
            previous_code = first_char = code;
            *out++ = static_cast<uint8_t>(code);
            continue;
        }

        // An ordinary code. A code above the one being defined has no string: the stream is
        // corrupt and the picture ends here. (Every entry's prefix is then below its own code,
        // so the walk down the table ends within the pixel stack.)
        const int incoming_code = code;
        if (code > next) break;
        uint8_t* sp = pixel_stack;
        if (code == next) {
            *sp++ = static_cast<uint8_t>(first_char);
            code = previous_code;
        }
        while (code >= first_free) {
            *sp++ = suffix[code];
            code = prefix[code];
        }
        *sp++ = static_cast<uint8_t>(code);

        if (next < limit) {
            first_char = code;
            suffix[next] = static_cast<uint8_t>(first_char);
            prefix[next] = static_cast<uint16_t>(previous_code);
            ++next;
            previous_code = incoming_code;
        }
        if (next >= limit && code_size < MAX_CODE_SIZE) {
            limit <<= 1;
            ++code_size;
        }

        // The string comes off the stack in the right order.
        size_t count = static_cast<size_t>(sp - pixel_stack);
        size_t room = static_cast<size_t>(out_end - out);
        if (count > room) count = room;
        for (size_t k = 0; k < count; ++k) *out++ = *--sp;
    }
    return static_cast<size_t>(out - dest);
}
}  // namespace

int read_word(FILE* file) {
    int low = getc_unlocked(file);
    int high = getc_unlocked(file);
    if (low == EOF) low = 0;
    if (high == EOF) high = 0;
    return low | (high << 8);
}

int read_code() {
    if (bits_left == 0) {
        int byte = next_data_byte();
        if (byte < 0) return -1;
        current_byte = byte;
        bits_left = 8;
    }
    int value = current_byte >> (8 - bits_left);
    int bits_collected = bits_left;
    while (code_size > bits_collected) {
        int byte = next_data_byte();
        if (byte < 0) return -1;
        current_byte = byte;
        value |= byte << bits_collected;
        bits_collected += 8;
    }
    bits_left = bits_collected - code_size;
    return value & code_mask[code_size];
}

int load_gif(const char* path, uint8_t* dest, size_t dest_size, int set_dac) {
    FILE* file = dos_fopen(path, "rb");
    if (!file) {
        picture_file_error = errno;
        return 0;
    }

    uint8_t signature[6] = {};
    for (uint8_t& b : signature) {
        int c = getc_unlocked(file);
        if (c != EOF) b = static_cast<uint8_t>(c);
    }
    if (std::memcmp(signature, "GIF", 3) != 0) {
        note_read_error(file);
        std::fclose(file);
        return 0;
    }

    // Logical screen descriptor: only the size of the global colour table is used.
    uint8_t screen[7] = {};
    for (uint8_t& b : screen) {
        int c = getc_unlocked(file);
        if (c != EOF) b = static_cast<uint8_t>(c);
    }
    const int table_bits = screen[4] & 7;

    std::memset(picture_palette, 0, sizeof picture_palette);
    const int table_bytes = 3 << (table_bits + 1);
    for (int k = 0; k < table_bytes; ++k) {
        int c = getc_unlocked(file);
        if (c == EOF) break;
        picture_palette[k] = static_cast<uint8_t>(c >> 2);
    }
    if (set_dac) {
        for (int k = 0; k < 256; ++k)
            set_dac_entry(static_cast<uint8_t>(k), picture_palette[k * 3], picture_palette[k * 3 + 1],
                          picture_palette[k * 3 + 2]);
    }

    // Extension blocks (graphic control, comments, application data) before the image.
    int separator = getc_unlocked(file);
    while (separator == 0x21) {
        getc_unlocked(file);  // label
        skip_sub_blocks(file);
        separator = getc_unlocked(file);
    }
    // Image descriptor: the separator just read, left, top, width, height, packed fields.
    for (int k = 0; k < 4; ++k) getc_unlocked(file);
    read_word(file);
    read_word(file);
    int image_flags = getc_unlocked(file);
    if (image_flags != EOF && (image_flags & 0x80)) {
        const int local_bytes = 3 << ((image_flags & 7) + 1);
        for (int k = 0; k < local_bytes; ++k)
            if (getc_unlocked(file) == EOF) break;
    }

    int min_code_size = getc_unlocked(file);
    if (min_code_size < 2 || min_code_size > 9) {
        refused_code_size = min_code_size;
        note_read_error(file);
        std::fclose(file);
        return 0;
    }

    uint8_t* pixel_stack = static_cast<uint8_t*>(std::calloc(LZW_TABLE_SIZE, 1));
    uint8_t* suffix = static_cast<uint8_t*>(std::calloc(LZW_TABLE_SIZE, 1));
    uint16_t* prefix = static_cast<uint16_t*>(std::calloc(LZW_TABLE_SIZE, sizeof(uint16_t)));
    if (!pixel_stack || !suffix || !prefix) {
        std::free(pixel_stack);
        std::free(suffix);
        std::free(prefix);
        std::fclose(file);
        return 0;
    }
    reset_code_reader(file);
    last_picture_pixels = decode_lzw(min_code_size, dest, dest ? dest_size : 0, pixel_stack, suffix, prefix);
    note_read_error(file);

    std::free(pixel_stack);
    std::free(suffix);
    std::free(prefix);
    gif_file = nullptr;
    std::fclose(file);
    return 1;
}

namespace {
// Why neither decoder took the file, and what its buffer shows instead: black while it holds
// nothing, else the picture loaded into it before.
void note_refused_picture(const char* path, const uint8_t* dest, size_t dest_size) {
    if (!asset_note_wanted(path)) return;
    char reason[64];
    if (picture_file_error)
        std::snprintf(reason, sizeof reason, "%s", file_fault(picture_file_error));
    else if (refused_code_size == EOF)
        std::snprintf(reason, sizeof reason, "a GIF that ends before its image");
    else if (refused_code_size != NO_CODE_SIZE)
        std::snprintf(reason, sizeof reason, "a GIF of LZW code size %d, not 2 to 9", refused_code_size);
    else
        std::snprintf(reason, sizeof reason, "not a GIF or PCX picture");
    bool black = true;
    for (size_t k = 0; dest && k < dest_size && black; ++k) black = dest[k] == 0;
    note_asset(path, reason, black ? "drawn black" : "the previous picture stays");
}
}  // namespace

int load_picture(const char* path, uint8_t* dest, size_t dest_size, int set_dac) {
    last_picture_decoder = PICTURE_NONE;
    last_picture_pixels = 0;
    picture_file_error = 0;
    refused_code_size = NO_CODE_SIZE;
    if (load_gif(path, dest, dest_size, set_dac)) {
        last_picture_decoder = PICTURE_GIF;
    } else if (load_pcx(path, dest, dest_size, set_dac)) {
        last_picture_decoder = PICTURE_PCX;
    } else {
        note_refused_picture(path, dest, dest_size);
        return 0;
    }
    if (picture_file_error) note_asset(path, file_fault(picture_file_error), "read only in part");
    return 1;
}

void reset_gif_state() {
    std::memset(picture_palette, 0, sizeof picture_palette);
    last_picture_decoder = PICTURE_NONE;
    last_picture_pixels = 0;
    picture_file_error = 0;
    refused_code_size = NO_CODE_SIZE;
    gif_file = nullptr;
    code_size = current_byte = bits_left = block_bytes_left = 0;
    block_next = nullptr;
    std::memset(block_buffer, 0, sizeof block_buffer);
    data_ended = false;
}
