/*
 * Builds an S3M file in memory, in the order header, order list, pointer tables, instrument,
 * patterns, sample. The pointers are written as zeros first and filled in with put16 when each
 * block's place is known. Blocks start on 16-byte boundaries because the format stores their
 * offsets divided by 16.
 */
#include "support/s3m_fixture.h"

#include <cstdio>
#include <cstring>

namespace {
// Low byte first, over bytes that must already exist; higher bits of v are dropped.
void put16(std::vector<uint8_t>& b, size_t at, unsigned v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
void align16(std::vector<uint8_t>& b) {
    while (b.size() % 16) b.push_back(0);
}
}  // namespace

std::vector<uint8_t> make_s3m(const S3mFixture& f) {
    std::vector<uint8_t> b(96, 0);
    std::memcpy(b.data(), "lumo test module", 16);
    b[28] = 0x1A;
    b[29] = 16;
    std::vector<uint8_t> orders = f.orders;
    // Keeps the order count even: the default 0, 1, 255 becomes four entries.
    if (orders.size() % 2) orders.push_back(255);
    put16(b, 32, static_cast<unsigned>(orders.size()));
    put16(b, 34, 1);
    put16(b, 36, static_cast<unsigned>(f.patterns));
    put16(b, 38, 0);
    put16(b, 40, 0x1320);
    put16(b, 42, 2);  // unsigned samples
    std::memcpy(b.data() + 44, "SCRM", 4);
    b[48] = 64;
    b[49] = static_cast<uint8_t>(f.speed);
    b[50] = static_cast<uint8_t>(f.tempo);
    b[51] = 0x80 | 48;  // stereo
    b[52] = 0;
    b[53] = 0;
    // Channels alternate left (0 to 7) and right (from 8): channels 0, 1, 2, 3 get 0, 8, 1, 9. The
    // value 255 marks a channel as unused.
    for (int c = 0; c < 32; ++c) b[64 + c] = c < f.channels ? static_cast<uint8_t>(c % 2 ? 8 + c / 2 : c / 2) : 255;
    b.insert(b.end(), orders.begin(), orders.end());
    size_t ins_ptr = b.size();
    b.resize(b.size() + 2);
    size_t pat_ptr = b.size();
    b.resize(b.size() + 2 * f.patterns);
    align16(b);

    // The instrument: a looping square wave.
    const uint32_t length = 64;
    size_t ins = b.size();
    put16(b, ins_ptr, static_cast<unsigned>(ins / 16));
    b.resize(ins + 80, 0);
    b[ins] = 1;
    std::memcpy(b.data() + ins + 1, "square.raw", 10);
    put32(b, ins + 16, length);
    put32(b, ins + 20, 0);
    put32(b, ins + 24, length);
    b[ins + 28] = 48;
    b[ins + 31] = 1;  // loop
    // At this rate the 64-sample loop sounds at about 131 Hz.
    put32(b, ins + 32, 8363);
    std::memcpy(b.data() + ins + 48, "square", 6);
    std::memcpy(b.data() + ins + 76, "SCRS", 4);
    align16(b);

    for (int p = 0; p < f.patterns; ++p) {
        size_t start = b.size();
        put16(b, pat_ptr + 2 * p, static_cast<unsigned>(start / 16));
        // Room for the packed length, known only after the rows are written.
        b.resize(start + 2);
        for (int row = 0; row < 64; ++row) {
            if (f.note_every > 0 && row % f.note_every == 0) {
                b.push_back(0x20 | 0x40);  // channel 0: note, instrument, volume
                // Octave in the high nibble, semitone in the low one. By default pattern 0 starts
                // 0x40, 0x41 and pattern 1 starts one semitone higher, at 0x41.
                b.push_back(static_cast<uint8_t>(0x40 + (row / f.note_every + p) % 12));
                b.push_back(1);
                b.push_back(40);
            }
            // A zero byte ends each row, including rows without a note.
            b.push_back(0);
        }
        // The length counts its own two bytes.
        put16(b, start, static_cast<unsigned>(b.size() - start));
        align16(b);
    }

    size_t sample = b.size();
    // The sample's pointer has 24 bits, with the high byte stored ahead of the low word.
    b[ins + 13] = static_cast<uint8_t>((sample / 16) >> 16);
    put16(b, ins + 14, static_cast<unsigned>((sample / 16) & 0xFFFF));
    // Half the loop lies 32 above the unsigned midpoint 0x80, half 32 below.
    for (uint32_t i = 0; i < length; ++i) b.push_back(i < length / 2 ? 0xA0 : 0x60);
    align16(b);
    return b;
}

std::string write_s3m(const std::string& dir, const std::string& name, const S3mFixture& fixture) {
    std::string path = dir + "/" + name;
    std::vector<uint8_t> bytes = make_s3m(fixture);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}
