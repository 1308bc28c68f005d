/*
 * Turns a finished song into the bytes of an S3M module, built in one growing buffer that the
 * caller stores. The header, orders, pointer tables and panning come first, then the sample
 * headers, the packed patterns and the sample data. Sizes and positions are unknown until each
 * block is reached, so tables and sample headers are reserved as zeros and filled in by offset
 * later. Blocks found through a pointer start on a 16-byte boundary, because the pointers count
 * 16-byte units.
 */
#include "tools/assets/music_s3m.h"

#include <algorithm>
#include <cstring>

// Compares the cells field by field over all 16 channels, used or not. The info byte counts even
// where effect is 0, although packing drops it there. build_patterns relies on this to store equal
// patterns once.
bool S3mPattern::operator==(const S3mPattern& other) const {
    for (int r = 0; r < S3M_ROWS; ++r)
        for (int c = 0; c < S3M_MAX_CHANNELS; ++c) {
            const S3mCell& a = rows[r][c];
            const S3mCell& b = other.rows[r][c];
            if (a.note != b.note || a.instrument != b.instrument || a.volume != b.volume || a.effect != b.effect ||
                a.info != b.info)
                return false;
        }
    return true;
}

namespace {

// The put helpers overwrite bytes that already exist and never grow the buffer, so the caller
// resizes first. Words are stored low byte first.
void put8(std::vector<uint8_t>& out, size_t at, uint8_t v) { out[at] = v; }
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}
void put_text(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field) {
    // The terminator is not written: it is the zero already in the reserved field, so a 28-byte
    // field takes 27 characters.
    size_t n = std::min(text.size(), field - 1);  // always NUL-terminated
    std::memcpy(out.data() + at, text.data(), n);
}
void align16(std::vector<uint8_t>& out) {
    while (out.size() % 16 != 0) out.push_back(0);
}

// One pattern in the packed form: per row, the cells that hold something, then a 0.
std::vector<uint8_t> pack_pattern(const S3mPattern& pattern, int channels) {
    std::vector<uint8_t> packed(2, 0);  // the length word comes first
    for (int r = 0; r < S3M_ROWS; ++r) {
        for (int c = 0; c < channels; ++c) {
            const S3mCell& cell = pattern.rows[r][c];
            if (cell.empty()) continue;
            // The low bits hold the channel and the top three say what follows: channel 3 with a
            // note and a volume gives 0x63. A cell that isn't empty sets at least one flag, so
            // even channel 0 can't be mistaken for the 0 that ends a row.
            uint8_t what = static_cast<uint8_t>(c);
            bool has_note = cell.note != S3M_NO_NOTE || cell.instrument != 0;
            bool has_volume = cell.volume != S3M_NO_VOLUME;
            bool has_effect = cell.effect != 0;
            if (has_note) what |= 0x20;
            if (has_volume) what |= 0x40;
            if (has_effect) what |= 0x80;
            packed.push_back(what);
            // Note and instrument travel as a pair, so an instrument alone is written after the
            // note value 255.
            if (has_note) {
                packed.push_back(cell.note);
                packed.push_back(cell.instrument);
            }
            if (has_volume) packed.push_back(cell.volume);
            if (has_effect) {
                packed.push_back(cell.effect);
                packed.push_back(cell.info);
            }
        }
        packed.push_back(0);
    }
    // The length counts its own two bytes; an empty pattern is 2 + 64 = 66.
    put16(packed, 0, static_cast<uint32_t>(packed.size()));
    return packed;
}

}  // namespace

std::vector<uint8_t> write_s3m(const S3mSong& song) {
    std::vector<uint8_t> orders = song.orders;
    // 48 orders become 49 with the end marker and 50 with the padding; an empty list becomes two
    // markers.
    if (orders.empty() || orders.back() != S3M_ORDER_END) orders.push_back(S3M_ORDER_END);
    if (orders.size() % 2 != 0) orders.push_back(S3M_ORDER_END);
    const size_t samples = song.samples.size();
    const size_t patterns = song.patterns.size();
    const int channels = std::clamp(song.channels, 1, S3M_MAX_CHANNELS);

    std::vector<uint8_t> out(96, 0);
    put_text(out, 0, song.name, 28);
    put8(out, 28, 0x1A);
    put8(out, 29, 16);  // a module
    put16(out, 32, static_cast<uint32_t>(orders.size()));
    put16(out, 34, static_cast<uint32_t>(samples));
    put16(out, 36, static_cast<uint32_t>(patterns));
    put16(out, 38, 0);       // flags
    put16(out, 40, 0x1320);  // Scream Tracker 3.20
    put16(out, 42, 2);       // unsigned samples
    std::memcpy(out.data() + 44, "SCRM", 4);
    put8(out, 48, song.global_volume);
    put8(out, 49, song.initial_speed);
    put8(out, 50, song.initial_tempo);
    put8(out, 51, static_cast<uint8_t>(0x80 | std::clamp<int>(song.master_volume, 16, 127)));  // stereo
    put8(out, 52, 16);   // click removal on the GUS, as the tracker writes it
    put8(out, 53, 252);  // a panning table follows the pointers

    // Channel settings: left-panned channels take the left PCM channels, the others the right.
    int next_left = 0, next_right = 8;
    for (int c = 0; c < 32; ++c) {
        uint8_t setting = 255;  // unused
        if (c < channels) {
            bool left = song.pan[c] < 8;
            // A full side spills over to the other. With at most 16 channels for 16 places, one is
            // left for each.
            if (left && next_left < 8)
                setting = static_cast<uint8_t>(next_left++);
            else if (next_right < 16)
                setting = static_cast<uint8_t>(next_right++);
            else
                setting = static_cast<uint8_t>(next_left++);
        }
        put8(out, 64 + c, setting);
    }

    out.insert(out.end(), orders.begin(), orders.end());
    // Kept as an offset, since growing the buffer may move its memory.
    const size_t sample_pointers = out.size();
    out.resize(out.size() + 2 * samples, 0);
    const size_t pattern_pointers = out.size();
    out.resize(out.size() + 2 * patterns, 0);
    for (int c = 0; c < 32; ++c) out.push_back(c < channels ? static_cast<uint8_t>(0x20 | (song.pan[c] & 15)) : 0);
    align16(out);

    // Sample headers, then the patterns, then the sample data.
    std::vector<size_t> header_at(samples);
    for (size_t i = 0; i < samples; ++i) {
        // Headers are 80 bytes, five units of 16, so each one starts aligned without further
        // padding.
        header_at[i] = out.size();
        put16(out, sample_pointers + 2 * i, static_cast<uint32_t>(out.size() / 16));
        out.resize(out.size() + 80, 0);
    }
    for (size_t i = 0; i < patterns; ++i) {
        align16(out);
        put16(out, pattern_pointers + 2 * i, static_cast<uint32_t>(out.size() / 16));
        std::vector<uint8_t> packed = pack_pattern(song.patterns[i], channels);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    for (size_t i = 0; i < samples; ++i) {
        const S3mSample& s = song.samples[i];
        align16(out);
        const uint32_t data_pointer = static_cast<uint32_t>(out.size() / 16);
        for (int16_t v : s.data) {
            // Shifts signed to unsigned: -32768 becomes 0 and silence becomes 32768, matching the
            // format word in the header.
            uint16_t u = static_cast<uint16_t>(static_cast<int32_t>(v) + 32768);
            out.push_back(static_cast<uint8_t>(u));
            out.push_back(static_cast<uint8_t>(u >> 8));
        }
        const size_t h = header_at[i];
        // Counted in samples, not bytes, like the loop points.
        const uint32_t length = static_cast<uint32_t>(s.data.size());
        put8(out, h + 0, 1);  // a sampled instrument
        put_text(out, h + 1, s.file_name, 13);
        // The data pointer has 24 bits with the top byte stored first: 0x12345 gives 01, then 45
        // 23.
        put8(out, h + 13, static_cast<uint8_t>(data_pointer >> 16));
        put16(out, h + 14, data_pointer & 0xFFFF);
        put32(out, h + 16, length);
        put32(out, h + 20, s.loop ? s.loop_start : 0);
        put32(out, h + 24, s.loop ? s.loop_end : 0);
        put8(out, h + 28, std::min<uint8_t>(s.volume, 64));
        put8(out, h + 30, 0);                   // not packed
        put8(out, h + 31, (s.loop ? 1 : 0) | 4);  // 16-bit
        put32(out, h + 32, s.c4_speed);
        put_text(out, h + 48, s.name, 28);
        std::memcpy(out.data() + h + 76, "SCRS", 4);
    }
    align16(out);
    return out;
}
