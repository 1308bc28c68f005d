// GIF decoder: giflib encodes and decodes the same pictures; hand-made LZW streams cover what an
// encoder never writes (a full table without a clear, undefined codes, broken files).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/gif.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"
#include "support/fingerprint.h"
#include "support/test_machine.h"

namespace {

// ---- Pictures -----------------------------------------------------------------------------------

enum class Pattern { Noise, Gradient, Runs };

// Indexed pixels with an 8-bit RGB table. make_picture keeps each pixel value below colors, so
// every index has an entry in palette and fits an LZW minimum code size of log2(colors).
struct Picture {
    int width = 0, height = 0;
    int colors = 256;                  // a power of two, 2..256
    std::vector<uint8_t> pixels;       // width × height
    std::vector<uint8_t> palette;      // colors × 3, 8-bit
};

// Repeatable from its arguments: std::mt19937 has a fixed sequence per seed, so a failing case
// shows the same picture on the next run. The palette is drawn from the same generator after the
// pixels, so for Noise and Gradient it also changes with the picture's size.
Picture make_picture(int width, int height, int colors, Pattern pattern, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.colors = colors;
    p.pixels.resize(static_cast<size_t>(width) * height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v = 0;
            switch (pattern) {
                case Pattern::Noise: v = static_cast<int>(rng() % colors); break;
                // A slow diagonal ramp with 0 to 2 of noise on top, so strings repeat only in
                // part. At x = 10, y = 4 the ramp is 50 / 7 = 7 and the pixel is 7, 8 or 9 (modulo
                // colors).
                case Pattern::Gradient: v = ((x * 3 + y * 5) / 7 + static_cast<int>(rng() % 3)) % colors; break;
                // Flat blocks 37 pixels wide and 23 high: x = 40, y = 25 gives 1 + 3 = 4. The long
                // equal runs make the encoder use codes for the entry being defined.
                case Pattern::Runs: v = ((x / 37) + (y / 23) * 3) % colors; break;
            }
            p.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
        }
    p.palette.resize(static_cast<size_t>(colors) * 3);
    for (int k = 0; k < colors * 3; ++k) p.palette[k] = static_cast<uint8_t>(rng());
    return p;
}

std::string temp_path(const std::string& name) {
    // Made once, at the first call, and shared by the tests of this process. A name used again
    // therefore overwrites the earlier file.
    static std::string dir = make_temp_dir();
    return dir + "/" + name;
}

// A file that can't be opened gives an empty vector, the same as an empty file, so callers that
// need content check for it.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- giflib as the encoder and the oracle -------------------------------------------------------

struct GiflibOptions {
    bool interlace = false;
    bool extensions = false;  // GIF89a with a graphic control, a comment and an application block
    bool local_table = false; // a local colour table (of other colours) beside the global one
};

// The order in which an interlaced image stores its rows.
std::vector<int> interlaced_rows(int height) {
    std::vector<int> rows;
    // For a height of 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. Each row appears
    // exactly once, and a pass whose start is past the height adds nothing.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

// GifMakeMapObject takes a colour count that is a power of two and copies the array, so the local
// vector may go. The caller owns the returned map and frees it with GifFreeMapObject.
ColorMapObject* make_map(const std::vector<uint8_t>& palette, int colors) {
    std::vector<GifColorType> c(colors);
    for (int k = 0; k < colors; ++k) c[k] = {palette[k * 3], palette[k * 3 + 1], palette[k * 3 + 2]};
    return GifMakeMapObject(colors, c.data());
}

// giflib writes the file front to back, so the order of calls is the order of the blocks: screen
// descriptor, extensions, image descriptor, rows, trailer. A fatal assertion leaves only this
// function; the caller carries on and meets a missing or partial file.
void write_with_giflib(const std::string& path, const Picture& p, const GiflibOptions& o = {}) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    // The version is written with the header in EGifPutScreenDesc, so it has to be chosen before
    // that call.
    if (o.extensions) EGifSetGifVersion(gif, true);
    ColorMapObject* global = make_map(p.palette, p.colors);
    ASSERT_EQ(EGifPutScreenDesc(gif, p.width, p.height, 8, 0, global), GIF_OK);
    if (o.extensions) {
        const uint8_t control[4] = {0x04, 0x0A, 0x00, 0x00};
        ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
        ASSERT_EQ(EGifPutComment(gif, "made by the decoder test"), GIF_OK);
        const char app[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const uint8_t loop[3] = {1, 0, 0};
        ASSERT_EQ(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), GIF_OK);
        ASSERT_EQ(EGifPutExtensionBlock(gif, 11, app), GIF_OK);
        ASSERT_EQ(EGifPutExtensionBlock(gif, 3, loop), GIF_OK);
        ASSERT_EQ(EGifPutExtensionTrailer(gif), GIF_OK);
    }
    ColorMapObject* local = nullptr;
    // The local colours are the inverse of the global ones. At 6 bits the two always differ, since
    // v >> 2 and (255 - v) >> 2 add up to 63: 200 gives 50 and 55 gives 13. A decoder that took
    // the local table for the palette would fail expect_palette.
    if (o.local_table) {
        std::vector<uint8_t> other(p.palette.size());
        for (size_t k = 0; k < other.size(); ++k) other[k] = static_cast<uint8_t>(255 - p.palette[k]);
        local = make_map(other, p.colors);
    }
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, p.width, p.height, o.interlace, local), GIF_OK);
    // The interlace flag only marks the image; EGifPutLine stores rows in the order they are
    // handed over, so the interlaced order has to be produced here.
    std::vector<int> rows;
    if (o.interlace) {
        rows = interlaced_rows(p.height);
    } else {
        for (int y = 0; y < p.height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
        // EGifPutLine takes a pointer to non-const pixels, so each row goes out as a copy and the
        // source picture stays fit for comparison.
        std::vector<GifPixelType> line(p.pixels.begin() + static_cast<ptrdiff_t>(y) * p.width,
                                       p.pixels.begin() + static_cast<ptrdiff_t>(y + 1) * p.width);
        ASSERT_EQ(EGifPutLine(gif, line.data(), p.width), GIF_OK);
    }
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK) << GifErrorString(error);
    // giflib made its own copies of both maps for the file, so these are still ours to free after
    // the close.
    GifFreeMapObject(global);
    if (local) GifFreeMapObject(local);
}

// The reference decode. When ok is false the sizes are 0 and the vectors empty, so tests check ok
// before they compare anything.
struct GiflibResult {
    bool ok = false;
    int width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint8_t> pixels;   // in picture order (giflib de-interlaces)
    std::vector<uint8_t> palette;  // global table, 8-bit
};

GiflibResult decode_with_giflib(const std::string& path) {
    GiflibResult r;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return r;
    // DGifSlurp reads the whole file into memory. Only the first image is used, and a file without
    // any image counts as not decoded.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& image = gif->SavedImages[0];
        r.ok = true;
        r.width = image.ImageDesc.Width;
        r.height = image.ImageDesc.Height;
        r.interlaced = image.ImageDesc.Interlace;
        // Copied out here because DGifCloseFile below frees the saved images.
        r.pixels.assign(image.RasterBits, image.RasterBits + static_cast<size_t>(r.width) * r.height);
        if (gif->SColorMap)
            for (int k = 0; k < gif->SColorMap->ColorCount; ++k) {
                r.palette.push_back(gif->SColorMap->Colors[k].Red);
                r.palette.push_back(gif->SColorMap->Colors[k].Green);
                r.palette.push_back(gif->SColorMap->Colors[k].Blue);
            }
    }
    DGifCloseFile(gif, &error);
    return r;
}

// The rows of a picture in the order the file stores them.
std::vector<uint8_t> stored_order(const std::vector<uint8_t>& pixels, int width, int height, bool interlaced) {
    // load_gif delivers the rows as the file stores them, while giflib has put them back in
    // picture order. This reorders the reference pixels so that both can be compared byte for
    // byte.
    if (!interlaced) return pixels;
    std::vector<uint8_t> out;
    for (int y : interlaced_rows(height))
        out.insert(out.end(), pixels.begin() + static_cast<ptrdiff_t>(y) * width,
                   pixels.begin() + static_cast<ptrdiff_t>(y + 1) * width);
    return out;
}

void expect_palette(const std::vector<uint8_t>& palette8) {
    // All 768 bytes are checked, so a table of fewer than 256 colours must leave zeros after its
    // last entry.
    for (size_t k = 0; k < 768; ++k) {
        // The palette holds 6-bit components as the VGA DAC takes them: 255 becomes 63, and 3
        // becomes 0.
        int expected = k < palette8.size() ? palette8[k] >> 2 : 0;
        ASSERT_EQ(picture_palette[k], expected) << "palette byte " << k;
    }
}

// ---- A hand-made LZW encoder --------------------------------------------------------------------
// It keeps the decoder's code size in step with its own table, and can do what giflib never does:
// go on at 12 bits with a full table, clear at any point, leave out the end code.

struct LzwOptions {
    // Sets the special codes and the first width: 8 gives clear 256, end 257, first free entry 258
    // and codes of 9 bits. Pixel values must be below 1 << min_code_size, or they would collide
    // with the clear and end codes.
    int min_code_size = 8;
    int clear_every = 0;       // a clear code after this many codes (0: only when the table is full)
    bool defer_clear = false;  // with a full table, go on without clearing
    bool end_code = true;
    // Must lie in 1..255: the length is stored in one byte, and a length of 0 is the terminator.
    int block_size = 255;      // bytes per data sub-block
};

struct LzwStream {
    std::vector<std::pair<int, int>> codes;  // code, code size
    int kwkwk = 0;          // codes that name the entry being defined
    int full_codes = 0;     // codes written while the table held 4096 entries
    // Counts the clear code that opens the stream too, so a clear in mid-stream shows as 2 or
    // more.
    int clears = 0;
};

// Tracks how wide the next code is from the codes seen so far. With m = 2 it starts at next 6,
// size 3, limit 8. After a clear the first code adds nothing, the second makes next 7, the third
// makes it 8, and the code after that is read with 4 bits.
struct CodeCounter {  // the decoder's view of the code size
    int m, next, size, limit;
    bool after_clear = true;
    explicit CodeCounter(int min) : m(min) { reset(); }
    void reset() {
        next = (1 << m) + 2;
        size = m + 1;
        limit = 1 << size;
        after_clear = true;
    }
    void take(int code) {
        if (code == (1 << m)) {
            reset();
            return;
        }
        // The first code after a clear has no previous string to extend, so it defines no entry
        // and next stays where it is.
        if (after_clear) {
            after_clear = false;
            return;
        }
        // The width grows as soon as next reaches the limit. At 12 bits the limit stays 4096, so
        // next stops there and a full table keeps its codes at 12 bits until a clear.
        if (next < limit) ++next;
        if (next >= limit && size < 12) {
            limit <<= 1;
            ++size;
        }
    }
};

// Greedy LZW: extends the current string while the table knows it, otherwise writes its code, adds
// the string plus the new pixel, and starts again from that pixel. The counter runs alongside to
// give each code its width. The pixels must not be empty, as the first one is read without a
// check.
LzwStream lzw_encode(const std::vector<uint8_t>& pixels, const LzwOptions& o) {
    LzwStream s;
    const int clear = 1 << o.min_code_size, end = clear + 1, first_free = clear + 2;
    CodeCounter counter(o.min_code_size);
    std::unordered_map<uint32_t, int> table;
    int next = first_free;
    int since_clear = 0;
    auto emit = [&](int code) {
        // The encoder adds an entry along with the code it writes, the decoder only when the next
        // code arrives. The newest encoder entry can therefore equal counter.next, and the decoder
        // has to build it from the previous string. The comparison must come before take, which
        // moves next on.
        if (code != clear && code != end && !counter.after_clear && code == counter.next) ++s.kwkwk;
        if (code != clear && code != end && counter.next >= 4096) ++s.full_codes;
        if (code == clear) ++s.clears;
        // The width in force before this code is the one the decoder reads it with, so it is
        // recorded before take can widen it. That holds for a clear code too, which is still
        // written at the old width.
        s.codes.push_back({code, counter.size});
        counter.take(code);
    };
    auto restart = [&] {
        emit(clear);
        table.clear();
        next = first_free;
        since_clear = 0;
    };
    emit(clear);
    int current = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        // A string is known by the code of its prefix and its last pixel. Pixels are below 256, so
        // the low 8 bits keep the two apart and no two strings share a key.
        const uint32_t key = (static_cast<uint32_t>(current) << 8) | pixels[i];
        auto it = table.find(key);
        if (it != table.end()) {
            current = it->second;
            continue;
        }
        emit(current);
        ++since_clear;
        // With defer_clear the table stops growing at 4096 entries but is still searched, so the
        // stream goes on with the strings it has.
        if (next < 4096) {
            table[key] = next++;
        }
        // Whichever limit comes first restarts the table. With 8-bit pixels the table takes 4096 -
        // 258 = 3838 new entries before it is full.
        if ((next >= 4096 && !o.defer_clear) || (o.clear_every && since_clear >= o.clear_every)) restart();
        // This pixel is not part of the code just written, so it starts the next string. Being a
        // plain pixel value, it is valid right after a clear as well.
        current = pixels[i];
    }
    // The loop writes a string only when it can't be extended, so the last one is still pending
    // here.
    emit(current);
    if (o.end_code) emit(end);
    return s;
}

// Packs codes least significant bit first into data sub-blocks (terminator included).
std::vector<uint8_t> pack_codes(const std::vector<std::pair<int, int>>& codes, int block_size = 255) {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, size] : codes) {
        // New codes go in above the bits still waiting. Codes 4, 1, 6 of 3 bits make 4 + 8 + 384 =
        // 396 in 9 bits: the byte 0x8C goes out and one bit, 1, stays. At most 7 bits wait, so a
        // 12-bit code fits easily.
        acc |= static_cast<uint32_t>(code) << bits;
        bits += size;
        while (bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    // The last byte is filled up with zero bits.
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
    std::vector<uint8_t> blocks;
    // Every sub-block is full except perhaps the last, and codes may straddle two of them. With no
    // bytes at all only the terminator is written.
    for (size_t k = 0; k < bytes.size(); k += block_size) {
        size_t n = std::min(bytes.size() - k, static_cast<size_t>(block_size));
        blocks.push_back(static_cast<uint8_t>(n));
        blocks.insert(blocks.end(), bytes.begin() + static_cast<ptrdiff_t>(k),
                      bytes.begin() + static_cast<ptrdiff_t>(k + n));
    }
    blocks.push_back(0);
    return blocks;
}

// A whole GIF file around the given image data.
std::vector<uint8_t> gif_file(int width, int height, const std::vector<uint8_t>& palette8, int table_bits,
                              int min_code_size, const std::vector<uint8_t>& data, const char* version = "GIF87a") {
    // Signature and screen descriptor take 13 bytes, the colour table 3 << (table_bits + 1), the
    // image descriptor 10, then come the minimum code size and the data. codes_of and the cutting
    // tests count on these offsets. The data must bring its own sub-block lengths and terminator.
    std::vector<uint8_t> f(version, version + 6);
    auto word = [&](int v) {
        f.push_back(static_cast<uint8_t>(v));
        f.push_back(static_cast<uint8_t>(v >> 8));
    };
    word(width);
    word(height);
    f.push_back(static_cast<uint8_t>(0xF0 | table_bits));
    f.push_back(0);
    f.push_back(0);
    // table_bits 1 gives 4 entries, 12 bytes, and 7 gives 256 entries, 768 bytes. A shorter
    // palette is filled up with black, so tests that only look at pixels may pass an empty one.
    for (int k = 0; k < (3 << (table_bits + 1)); ++k)
        f.push_back(k < static_cast<int>(palette8.size()) ? palette8[k] : 0);
    f.push_back(0x2C);
    word(0);
    word(0);
    word(width);
    word(height);
    f.push_back(0);
    f.push_back(static_cast<uint8_t>(min_code_size));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x3B);
    return f;
}

// The smallest field whose table holds the colours, as the file stores the size as 2 << bits: 2
// gives 0, 4 gives 1, 16 gives 3 and 256 gives 7.
int table_bits_for(int colors) {
    int bits = 0;
    while ((2 << bits) < colors) ++bits;
    return bits;
}

// Decodes with load_gif into a buffer of `size` bytes inside a larger one filled with a guard
// value; checks that nothing past `size` was touched.
struct Decoded {
    int result = 0;
    size_t pixels = 0;
    // Holds exactly the size asked for, without the guard bytes. Bytes the decoder did not reach
    // still have the fill value 0xA5.
    std::vector<uint8_t> buffer;
};

Decoded decode_file(const std::string& path, size_t size, int set_dac = 0) {
    Decoded d;
    // The guard is part of the same allocation, so a write past size shows up as a changed byte.
    // It also keeps the pointer usable when size is 0.
    std::vector<uint8_t> buffer(size + 4096, 0xA5);
    // Cleared first, so a count left by an earlier decode can't pass for this one's.
    last_picture_pixels = 0;
    d.result = load_gif(path.c_str(), buffer.data(), size, set_dac);
    d.pixels = last_picture_pixels;
    for (size_t k = size; k < buffer.size(); ++k)
        if (buffer[k] != 0xA5) {
            ADD_FAILURE() << "byte " << k << " past the buffer of " << size << " was written";
            break;
        }
    buffer.resize(size);
    d.buffer = std::move(buffer);
    return d;
}

// ---- giflib pictures ----------------------------------------------------------------------------

struct OracleCase {
    int width, height, colors;
    Pattern pattern;
    GiflibOptions options;
    const char* name;
};

class GiflibOracle : public ::testing::TestWithParam<OracleCase> {};

// Checks giflib's own round trip before using it as the reference, so a mismatch further down
// points at load_gif. The buffer is exactly as large as the picture, and the palette is compared
// with the global table even where the file has a local one.
TEST_P(GiflibOracle, PixelsAndPaletteAgree) {
    const OracleCase& c = GetParam();
    Picture p = make_picture(c.width, c.height, c.colors, c.pattern, 1234u + c.colors + c.width);
    std::string path = temp_path(std::string(c.name) + ".gif");
    write_with_giflib(path, p, c.options);
    GiflibResult g = decode_with_giflib(path);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.pixels, p.pixels);

    const size_t size = p.pixels.size();
    Decoded d = decode_file(path, size);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, size);
    EXPECT_EQ(d.buffer, stored_order(g.pixels, g.width, g.height, g.interlaced));
    expect_palette(g.palette);
}

// The names serve as test names and as file names, so they must be unique and made of letters,
// digits and underscores. The option braces stand for interlace, extensions and local table, in
// that order.
std::vector<OracleCase> oracle_cases() {
    std::vector<OracleCase> cases;
    // Palette sizes 2..256 give minimum code sizes 2..8.
    static const char* noise_names[] = {"noise2", "noise4", "noise8", "noise16", "noise32", "noise64", "noise128", "noise256"};
    static const char* gradient_names[] = {"grad2", "grad4", "grad8", "grad16", "grad32", "grad64", "grad128", "grad256"};
    for (int bits = 1, i = 0; bits <= 8; ++bits, ++i) {
        cases.push_back({320, 200, 1 << bits, Pattern::Noise, {}, noise_names[i]});
        cases.push_back({320, 200, 1 << bits, Pattern::Gradient, {}, gradient_names[i]});
    }
    cases.push_back({320, 200, 256, Pattern::Runs, {}, "runs256"});
    cases.push_back({640, 480, 256, Pattern::Noise, {}, "noise640"});
    cases.push_back({640, 480, 256, Pattern::Gradient, {}, "grad640"});
    cases.push_back({640, 480, 16, Pattern::Runs, {}, "runs640"});
    cases.push_back({320, 200, 256, Pattern::Gradient, {false, true, false}, "extensions"});
    cases.push_back({320, 200, 64, Pattern::Noise, {false, false, true}, "local_table"});
    cases.push_back({320, 200, 256, Pattern::Gradient, {false, true, true}, "extensions_local"});
    cases.push_back({320, 200, 256, Pattern::Noise, {true, false, false}, "interlaced"});
    cases.push_back({320, 200, 32, Pattern::Gradient, {true, true, true}, "interlaced_all"});
    cases.push_back({33, 17, 4, Pattern::Noise, {}, "odd_size"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, GiflibOracle, ::testing::ValuesIn(oracle_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes of a GIF file's image data (a file without extensions or local table), read with the
// decoder's code sizes.
std::vector<int> codes_of(const std::vector<uint8_t>& file) {
    const int table_bits = file[10] & 7;
    // The offset of the minimum code size: 13 + 768 + 10 = 791 for a file of 256 colours. An
    // extension or a local table would shift it, hence the condition on the file.
    size_t at = 13 + (3u << (table_bits + 1)) + 10;
    const int m = file[at++];
    std::vector<uint8_t> data;
    // Joins the sub-blocks into one run of bytes first, since a code may begin in one block and
    // end in the next.
    while (at < file.size() && file[at] != 0) {
        const size_t n = file[at++];
        data.insert(data.end(), file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
    }
    std::vector<int> codes;
    CodeCounter counter(m);
    size_t bit = 0;
    // Stops when fewer bits are left than the next code needs, which also ends a stream without an
    // end code.
    while (bit + counter.size <= data.size() * 8) {
        int code = 0;
        for (int k = 0; k < counter.size; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        codes.push_back(code);
        // The end code is kept as the last element, so callers can check for it; the zero bits
        // that fill the last byte are not read as codes.
        if (code == (1 << m) + 1) break;
        counter.take(code);
    }
    return codes;
}

TEST(Gif, GiflibPicturesFillTheTableAndClearMidStream) {
    // What the oracle pictures above go through: a 256-colour noise picture fills the table again
    // and again, and giflib writes a clear code each time; long runs are full of codes that name
    // the entry being defined.
    Picture p = make_picture(320, 200, 256, Pattern::Noise, 7);
    std::string path = temp_path("clears.gif");
    write_with_giflib(path, p);
    std::vector<int> codes = codes_of(read_bytes(path));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 257);
    // Starts at the second code to leave out the clear that opens the stream; what is counted are
    // the clears in between.
    EXPECT_GT(std::count(codes.begin() + 1, codes.end(), 256), 2);

    Picture runs = make_picture(320, 200, 256, Pattern::Runs, 5);
    std::vector<int> run_codes = codes_of([&] {
        std::string run_path = temp_path("runs_codes.gif");
        write_with_giflib(run_path, runs);
        return read_bytes(run_path);
    }());
    CodeCounter counter(8);
    int kwkwk = 0;
    for (int code : run_codes) {
        // The same test as in lzw_encode, here on giflib's codes: the code is compared with the
        // next entry before the counter moves on.
        if (code != 256 && code != 257 && !counter.after_clear && code == counter.next) ++kwkwk;
        counter.take(code);
    }
    EXPECT_GT(kwkwk, 100);
}

// ---- Hand-made streams --------------------------------------------------------------------------

struct StreamCase {
    const char* name;
    int width, height, colors;
    Pattern pattern;
    LzwOptions lzw;
    // Where this is false, only load_gif is checked against the source pixels.
    bool giflib_agrees;  // giflib reads this stream too
};

class HandStream : public ::testing::TestWithParam<StreamCase> {};

// The source picture itself is the reference, so this works for streams that giflib is not asked
// to read. The colour table's size comes from the picture and the code size from the options, so
// the two can differ, as with 256 colours and a code size of 9.
TEST_P(HandStream, DecodesToTheSourcePixels) {
    const StreamCase& c = GetParam();
    Picture p = make_picture(c.width, c.height, c.colors, c.pattern, 99);
    LzwStream s = lzw_encode(p.pixels, c.lzw);
    std::string path = temp_path(std::string("hand_") + c.name + ".gif");
    write_bytes(path, gif_file(c.width, c.height, p.palette, table_bits_for(c.colors), c.lzw.min_code_size,
                               pack_codes(s.codes, c.lzw.block_size)));
    // Makes sure the stream really has the feature under test; with pixels that compress too well
    // the table might never fill and the case would prove nothing.
    if (c.lzw.defer_clear) {
        EXPECT_GT(s.full_codes, 100) << "the table never filled";
    }
    if (c.lzw.clear_every) {
        // More than 2 with the opening clear counted, so at least two fall in mid-stream.
        EXPECT_GT(s.clears, 2);
    }

    Decoded d = decode_file(path, p.pixels.size());
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, p.pixels.size());
    EXPECT_EQ(d.buffer, p.pixels);
    if (c.giflib_agrees) {
        GiflibResult g = decode_with_giflib(path);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.pixels, p.pixels);
    }
}

std::vector<StreamCase> stream_cases() {
    std::vector<StreamCase> cases;
    LzwOptions deferred;
    deferred.defer_clear = true;
    cases.push_back({"full_table_no_clear", 320, 200, 256, Pattern::Noise, deferred, true});
    LzwOptions deferred_then_clear = deferred;
    // The table is full after 3838 codes, so roughly the last 2160 codes before each clear are
    // written with a full table.
    deferred_then_clear.clear_every = 6000;  // well after the table is full
    cases.push_back({"full_table_then_clear", 320, 200, 256, Pattern::Noise, deferred_then_clear, true});
    LzwOptions deferred_small = deferred;
    // Clear is 4 and the first free entry 6, so the codes climb through all widths from 3 to 12
    // bits.
    deferred_small.min_code_size = 2;
    cases.push_back({"full_table_code_size_2", 320, 200, 4, Pattern::Noise, deferred_small, true});
    LzwOptions often;
    // Only 77 entries are added from 258 on, so next stays below 512 and the codes keep 9 bits:
    // this tests the clear alone, without a change of width.
    often.clear_every = 77;
    cases.push_back({"clear_every_77", 320, 200, 256, Pattern::Gradient, often, true});
    LzwOptions often4 = often;
    often4.min_code_size = 4;
    // From a first free entry of 18, 300 codes bring next to 317, so the width goes from 5 to 9
    // bits and falls back to 5 at each clear.
    often4.clear_every = 300;
    cases.push_back({"clear_every_300_m4", 320, 200, 16, Pattern::Noise, often4, true});
    LzwOptions small_blocks;
    // Sub-blocks of 7 bytes hold 56 bits, so 9-bit codes keep running across their borders.
    small_blocks.block_size = 7;
    cases.push_back({"small_sub_blocks", 320, 200, 256, Pattern::Gradient, small_blocks, true});
    LzwOptions runs;
    runs.min_code_size = 3;
    cases.push_back({"runs_m3", 320, 200, 8, Pattern::Runs, runs, true});
    LzwOptions no_end;
    no_end.end_code = false;
    cases.push_back({"no_end_code", 320, 200, 256, Pattern::Gradient, no_end, false});
    LzwOptions nine;
    // Clear is 512, end 513 and the first code has 10 bits. Values 256 to 511 are valid roots that
    // no pixel here uses.
    nine.min_code_size = 9;
    cases.push_back({"min_code_size_9", 320, 200, 256, Pattern::Gradient, nine, false});
    LzwOptions nine_full = nine;
    nine_full.defer_clear = true;
    cases.push_back({"min_code_size_9_full", 320, 200, 256, Pattern::Noise, nine_full, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Streams, HandStream, ::testing::ValuesIn(stream_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Gif, CodeForTheEntryBeingDefinedRepeatsThePreviousStringAndItsFirstPixel) {
    // m = 2: clear 4, end 5, first free 6. After "1", codes 6 and 7 each name the entry that is
    // being defined: 6 = 1 1, then 7 = 1 1 1.
    const std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {2, 4}, {5, 4}};
    std::string path = temp_path("kwkwk.gif");
    // The palette is left black, as only the pixel indices count here. Two table bits' worth of
    // colours, 4, match the code size of 2.
    write_bytes(path, gif_file(7, 1, {}, 1, 2, pack_codes(codes)));
    Decoded d = decode_file(path, 7);
    ASSERT_EQ(d.result, 1);
    // 1 | 1 1 | 1 1 1 | 2
    EXPECT_EQ(d.pixels, 7u);
    EXPECT_EQ(std::vector<uint8_t>(d.buffer.begin(), d.buffer.begin() + 7), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 2}));
    GiflibResult g = decode_with_giflib(path);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(std::vector<uint8_t>(g.pixels.begin(), g.pixels.begin() + 7), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 2}));

    Picture p = make_picture(320, 200, 256, Pattern::Runs, 5);
    EXPECT_GT(lzw_encode(p.pixels, {}).kwkwk, 100) << "long runs should be full of such codes";
}

TEST(Gif, UndefinedCodeAfterAClearIsTakenAsZero) {
    // m = 2: after the clear, code 7 is not defined yet and stands for pixel 0; the next code, 3,
    // defines entry 6 as 0 3, which code 6 then names (and the code size grows to 4). After two
    // more clears, 7 is again undefined and stands for 0.
    const std::vector<std::pair<int, int>> codes = {{4, 3}, {7, 3}, {3, 3}, {6, 3}, {4, 4}, {4, 3}, {7, 3}, {5, 3}};
    std::string path = temp_path("undefined_after_clear.gif");
    write_bytes(path, gif_file(8, 1, {}, 1, 2, pack_codes(codes)));
    // The buffer is larger than the 5 pixels the stream yields, so the count shows that the end
    // code stopped the decode and not the buffer.
    Decoded d = decode_file(path, 8);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, 5u);
    EXPECT_EQ(std::vector<uint8_t>(d.buffer.begin(), d.buffer.begin() + 5), (std::vector<uint8_t>{0, 3, 0, 3, 0}));
}

TEST(Gif, CodeAboveTheNextEntryEndsThePicture) {
    // m = 2: clear, 1, 2 (defines 6 = 1 2), 6 (defines 7; the code size grows to 4), then 12 while
    // 8 is the next entry: 12 has no string.
    const std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {12, 4}, {1, 4}, {5, 4}};
    std::string path = temp_path("beyond_next.gif");
    write_bytes(path, gif_file(16, 1, {}, 1, 2, pack_codes(codes)));
    Decoded d = decode_file(path, 16);
    // A bad code in mid-stream is no refusal: the result is 1 and the pixels before it are kept.
    // The 1 that follows the bad code must not be decoded.
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, 4u);
    EXPECT_EQ(std::vector<uint8_t>(d.buffer.begin(), d.buffer.begin() + 4), (std::vector<uint8_t>{1, 2, 1, 2}));
}

TEST(Gif, MorePixelsThanTheBufferStopAtItsEnd) {
    Picture p = make_picture(320, 200, 256, Pattern::Gradient, 3);
    std::string path = temp_path("big_for_buffer.gif");
    write_with_giflib(path, p);
    // An empty buffer, a single pixel, a stop in the middle and one pixel short of the whole
    // 64000. Each counts as success, with exactly size pixels delivered.
    for (size_t size : {size_t{0}, size_t{1}, size_t{4000}, size_t{63999}}) {
        Decoded d = decode_file(path, size);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, size);
        EXPECT_TRUE(std::equal(d.buffer.begin(), d.buffer.end(), p.pixels.begin())) << size;
    }
    // A stream that says nothing of its size: a long run written in one code at the buffer's end.
    Picture runs = make_picture(640, 480, 2, Pattern::Runs, 3);
    std::string runs_path = temp_path("runs_for_small_buffer.gif");
    write_with_giflib(runs_path, runs);
    // The picture has 307200 pixels. The guard in decode_file catches a string that is written on
    // past the buffer's end.
    Decoded d = decode_file(runs_path, 64000);
    EXPECT_EQ(d.pixels, 64000u);
    EXPECT_TRUE(std::equal(d.buffer.begin(), d.buffer.end(), runs.pixels.begin()));
}

TEST(Gif, EndOfFileEndsTheDecode) {
    Picture p = make_picture(320, 200, 256, Pattern::Gradient, 11);
    std::string path = temp_path("whole.gif");
    write_with_giflib(path, p);
    std::vector<uint8_t> whole = read_bytes(path);
    const size_t header = 13 + 768 + 10 + 1;  // up to and including the minimum code size
    // The cuts fall right after the code size, after a block length, after one data byte (too few
    // bits for a 9-bit code), inside the first block, after the second block's length, halfway,
    // and before the terminator and trailer. All of them count as decoded, even with no pixel at
    // all.
    for (size_t cut : {header, header + 1, header + 2, header + 100, header + 257, whole.size() / 2, whole.size() - 2}) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        std::string cut_path = temp_path("cut.gif");
        write_bytes(cut_path, part);
        Decoded d = decode_file(cut_path, p.pixels.size());
        ASSERT_EQ(d.result, 1) << cut;
        EXPECT_LE(d.pixels, p.pixels.size());
        if (cut >= whole.size() / 2) {
            EXPECT_GT(d.pixels, 0u);
        }
        EXPECT_TRUE(std::equal(d.buffer.begin(), d.buffer.begin() + static_cast<ptrdiff_t>(d.pixels), p.pixels.begin()))
            << cut;
        // The rest of the buffer still has the fill value: what is missing from the file is
        // neither zeroed nor guessed.
        EXPECT_TRUE(std::all_of(d.buffer.begin() + static_cast<ptrdiff_t>(d.pixels), d.buffer.end(),
                                [](uint8_t b) { return b == 0xA5; }))
            << cut;
    }
    // Cut before the code size: the file is refused there.
    for (size_t cut : {size_t{3}, size_t{6}, size_t{13}, size_t{400}, header - 1}) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        std::string cut_path = temp_path("cut_header.gif");
        write_bytes(cut_path, part);
        Decoded d = decode_file(cut_path, p.pixels.size());
        EXPECT_EQ(d.result, 0) << cut;
    }
}

TEST(Gif, ZeroLengthSubBlockEndsTheImageData) {
    Picture p = make_picture(320, 200, 256, Pattern::Gradient, 12);
    LzwStream s = lzw_encode(p.pixels, {});
    std::vector<uint8_t> data = pack_codes(s.codes);
    // Cut the data after its third sub-block and put the terminator there; the rest follows.
    std::vector<uint8_t> cut(data.begin(), data.begin() + 3 * 256);
    // Each full sub-block takes 256 bytes, its length and 255 of data, so 3 * 256 lands exactly on
    // a block border. What follows would read as valid blocks, and a decoder that went past the
    // terminator would deliver too many pixels.
    cut.push_back(0);
    cut.insert(cut.end(), data.begin() + 3 * 256, data.end());
    std::string path = temp_path("early_terminator.gif");
    write_bytes(path, gif_file(320, 200, p.palette, 7, 8, cut));
    Decoded d = decode_file(path, p.pixels.size());
    ASSERT_EQ(d.result, 1);
    EXPECT_GT(d.pixels, 0u);
    EXPECT_LT(d.pixels, p.pixels.size());
    EXPECT_TRUE(std::equal(d.buffer.begin(), d.buffer.begin() + static_cast<ptrdiff_t>(d.pixels), p.pixels.begin()));
}

// A file that ends inside its colour table: the entries read are kept, the others are 0, in the
// palette and on the display; nothing of an image follows, so the decoder refuses the file.
TEST(Gif, AColourTableCutByTheEndOfTheFileKeepsWhatWasRead) {
    start_test_machine();
    std::vector<uint8_t> palette8(768);
    for (size_t k = 0; k < palette8.size(); ++k) palette8[k] = static_cast<uint8_t>(k * 7 + 3);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{300}, size_t{767}}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes = gif_file(4, 1, palette8, 7, 2, {});
        // 13 bytes of header stay, then cut bytes of the table. A cut of 300 ends after 100 whole
        // entries, while 1 and 767 end inside one.
        bytes.resize(13 + cut);
        const std::string path = temp_path("cut_table.gif");
        write_bytes(path, bytes);
        // Non-zero values beforehand, so the zeros expected for the missing entries must have been
        // written by load_gif.
        for (int k = 0; k < 256; ++k) set_dac_entry(static_cast<uint8_t>(k), 1, 2, 3);
        std::vector<uint8_t> dest(4, 0x5A);
        EXPECT_EQ(load_gif(path.c_str(), dest.data(), dest.size(), 1), 0);
        expect_palette(std::vector<uint8_t>(palette8.begin(), palette8.begin() + static_cast<ptrdiff_t>(cut)));
        EXPECT_EQ(std::memcmp(machine_dac(), picture_palette, 768), 0);
    }
}

TEST(Gif, SmallPaletteLeavesTheRestBlackInThePaletteAndTheDac) {
    start_test_machine();
    for (int colors : {2, 16, 128}) {
        // Bright leftovers in the DAC, and 9s in the palette below, would stay visible if load_gif
        // wrote only the entries the file has.
        for (int k = 0; k < 256; ++k) set_dac_entry(static_cast<uint8_t>(k), 63, 17, 40);
        std::memset(picture_palette, 9, sizeof picture_palette);
        Picture p = make_picture(64, 10, colors, Pattern::Noise, static_cast<uint32_t>(colors));
        std::string path = temp_path("small_palette.gif");
        write_with_giflib(path, p);
        Decoded d = decode_file(path, p.pixels.size(), 1);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.buffer, p.pixels);
        expect_palette(p.palette);
        EXPECT_EQ(std::memcmp(machine_dac(), picture_palette, 768), 0) << colors;
    }
}

TEST(Gif, SetDacWritesAll256EntriesInOrder) {
    start_test_machine();
    Picture p = make_picture(16, 16, 8, Pattern::Noise, 21);
    std::string path = temp_path("dac_order.gif");
    write_with_giflib(path, p);
    // The trace is cleared and switched on only now, so it holds just the writes made during the
    // decode.
    machine_clear_port_trace();
    machine_trace_ports(true);
    Decoded d = decode_file(path, p.pixels.size(), 1);
    machine_trace_ports(false);
    const PortWrite* trace = nullptr;
    size_t traced = machine_port_trace(&trace);
    std::vector<PortWrite> writes;
    for (size_t k = 0; k < traced; ++k)
        if (trace[k].port == 0x3C8 || trace[k].port == 0x3C9) writes.push_back(trace[k]);
    // 256 entries of four writes each: the index to port 0x3C8, then red, green and blue to 0x3C9.
    // The picture has only 8 colours, so the other 248 entries are written as well.
    ASSERT_EQ(writes.size(), 1024u);
    // Write k * 4 selects entry k and the next three carry its components. Entry 2, for example,
    // is writes 8 to 11.
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(writes[k * 4].port, 0x3C8);
        EXPECT_EQ(writes[k * 4].value, k);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(writes[k * 4 + 1 + c].port, 0x3C9);
            EXPECT_EQ(writes[k * 4 + 1 + c].value, picture_palette[k * 3 + c]);
        }
    }
    // Without set_dac the ports are left alone.
    machine_clear_port_trace();
    machine_trace_ports(true);
    decode_file(path, p.pixels.size(), 0);
    machine_trace_ports(false);
    traced = machine_port_trace(&trace);
    for (size_t k = 0; k < traced; ++k) EXPECT_TRUE(trace[k].port != 0x3C8 && trace[k].port != 0x3C9);
}

// Shows how far load_gif gets before it refuses: with a bad code size the colour table has already
// been read and set, with a bad signature nothing has been touched.
TEST(Gif, RefusalsAndWhatTheyLeaveBehind) {
    start_test_machine();
    Picture p = make_picture(32, 4, 4, Pattern::Noise, 8);
    // The braces set min_code_size to 2, which suits the 4 colours. The code_size cases keep this
    // stream and change only the size the file states.
    LzwStream s = lzw_encode(p.pixels, {2});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        bool palette_from_file;
    };
    std::vector<Case> cases = {
        {"code_size_1", gif_file(32, 4, p.palette, 1, 1, pack_codes(s.codes)), 0, true},
        {"code_size_10", gif_file(32, 4, p.palette, 1, 10, pack_codes(s.codes)), 0, true},
        {"code_size_0", gif_file(32, 4, p.palette, 1, 0, pack_codes(s.codes)), 0, true},
        {"no_signature", [&] { auto b = gif_file(32, 4, p.palette, 1, 2, pack_codes(s.codes)); b[0] = 'J'; return b; }(), 0, false},
        {"empty", {}, 0, false},
        {"any_version", gif_file(32, 4, p.palette, 1, 2, pack_codes(s.codes), "GIFxyz"), 1, true},
    };
    for (const Case& c : cases) {
        std::string path = temp_path(std::string("refuse_") + c.name + ".gif");
        write_bytes(path, c.bytes);
        // Known values in the DAC and the palette, set again for each case, tell a palette that
        // was loaded from one that was left alone.
        for (int k = 0; k < 256; ++k) set_dac_entry(static_cast<uint8_t>(k), 1, 2, 3);
        std::memset(picture_palette, 7, sizeof picture_palette);
        std::vector<uint8_t> dest(p.pixels.size(), 0x5A);
        EXPECT_EQ(load_gif(path.c_str(), dest.data(), dest.size(), 1), c.result) << c.name;
        if (c.result == 0) {
            // Nor does the PCX decoder take it: the destination is left as it was.
            EXPECT_EQ(load_picture(path.c_str(), dest.data(), dest.size(), 0), 0) << c.name;
            EXPECT_EQ(last_picture_decoder, PICTURE_NONE);
            EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0x5A; })) << c.name;
        } else {
            EXPECT_EQ(dest, p.pixels) << c.name;
        }
        if (c.palette_from_file) {
            expect_palette(p.palette);
            EXPECT_EQ(std::memcmp(machine_dac(), picture_palette, 768), 0) << c.name;
        } else {
            // Checked after load_picture has run as well, so neither call may have touched the
            // palette of a file that is no GIF.
            EXPECT_EQ(picture_palette[0], 7) << c.name;
            EXPECT_EQ(machine_dac()[0], 1) << c.name;
        }
    }
    std::vector<uint8_t> dest(16, 0);
    EXPECT_EQ(load_gif(temp_path("no_such_file.gif").c_str(), dest.data(), dest.size(), 0), 0);
    EXPECT_EQ(load_picture(temp_path("no_such_file.gif").c_str(), dest.data(), dest.size(), 0), 0);
}

TEST(Gif, LoadPictureNamesTheGifDecoder) {
    Picture p = make_picture(320, 200, 256, Pattern::Gradient, 31);
    std::string path = temp_path("load_picture.gif");
    write_with_giflib(path, p);
    std::vector<uint8_t> dest(64000);
    ASSERT_EQ(load_picture(path.c_str(), dest.data(), dest.size(), 0), 1);
    EXPECT_EQ(last_picture_decoder, PICTURE_GIF);
    EXPECT_EQ(last_picture_pixels, 64000u);
    EXPECT_EQ(dest, p.pixels);
}

// ---- The inspector ------------------------------------------------------------------------------

struct RunResult {
    // Stays -1 when the program did not exit normally, for instance when a signal ended it.
    int status = -1;
    std::string out, err;
};

// The arguments go into a shell command as they are, so paths must not contain spaces. The two
// output files are reused by each call, which is why their text is read into the result before
// returning.
RunResult run_inspector(const std::string& args) {
    std::string out = temp_path("inspect.out"), err = temp_path("inspect.err");
    std::string command = std::string(LUMO_BIN_DIR "/lumo-inspect picture ") + args + " >" + out + " 2>" + err;
    RunResult r;
    int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto text = [](const std::string& path) {
        std::vector<uint8_t> b = read_bytes(path);
        return std::string(b.begin(), b.end());
    };
    r.out = text(out);
    r.err = text(err);
    return r;
}

// The value after "key": in a one-line JSON object (numbers, strings, null, arrays of numbers).
std::string json_field(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return "";
    // Skips the two quotes, the colon and the space: for width that is 5 + 4 = 9 characters.
    at += key.size() + 4;
    // An array runs up to and including its closing bracket, other values up to the next comma or
    // brace. Strings keep their quotes, so tests compare with the quotes included, and a string
    // that holds a comma would be cut there.
    size_t end = json[at] == '[' ? json.find(']', at) + 1 : json.find_first_of(",}", at);
    return json.substr(at, end - at);
}

std::vector<int> json_numbers(const std::string& array) {
    std::vector<int> v;
    const char* p = array.c_str();
    // Collects runs of digits and skips all else, so it suits whole numbers from 0 up: "[63, 0,
    // 12]" gives 63, 0, 12. An empty string or null gives an empty vector.
    while (*p) {
        if (*p >= '0' && *p <= '9') {
            char* end;
            v.push_back(static_cast<int>(std::strtol(p, &end, 10)));
            p = end;
        } else {
            ++p;
        }
    }
    return v;
}

// Runs the same cases as GiflibOracle through the command line program, with other seeds. The
// expected pixels are in stored order, as the program's count, checksum and raw output follow the
// file's rows.
TEST(Inspector, AgreesWithGiflibOnTestPictures) {
    for (const OracleCase& c : oracle_cases()) {
        Picture p = make_picture(c.width, c.height, c.colors, c.pattern, 555u + c.colors);
        std::string path = temp_path(std::string("inspect_") + c.name + ".gif");
        write_with_giflib(path, p, c.options);
        GiflibResult g = decode_with_giflib(path);
        ASSERT_TRUE(g.ok);
        std::vector<uint8_t> expected = stored_order(g.pixels, g.width, g.height, g.interlaced);

        std::string raw = temp_path("inspect.raw");
        RunResult r = run_inspector(path + " --width " + std::to_string(c.width) + " --height " +
                                    std::to_string(c.height) + " --raw " + raw);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(json_field(r.out, "decoder"), "\"gif\"") << c.name;
        EXPECT_EQ(json_field(r.out, "pixels"), std::to_string(expected.size())) << c.name;
        char checksum[32];
        // The checksum is printed as a quoted string of 16 hexadecimal digits with leading zeros,
        // so the expected text is built the same way.
        std::snprintf(checksum, sizeof checksum, "\"%016llx\"", static_cast<unsigned long long>(fingerprint(expected.data(), expected.size())));
        EXPECT_EQ(json_field(r.out, "checksum"), checksum) << c.name;
        std::vector<int> palette = json_numbers(json_field(r.out, "palette"));
        ASSERT_EQ(palette.size(), 768u) << c.name;
        for (size_t k = 0; k < 768; ++k)
            ASSERT_EQ(palette[k], k < g.palette.size() ? g.palette[k] >> 2 : 0) << c.name << " palette " << k;
        EXPECT_EQ(read_bytes(raw), expected) << c.name;
    }
}

TEST(Inspector, DefaultBufferPngAndErrors) {
    Picture p = make_picture(320, 200, 256, Pattern::Gradient, 77);
    std::string path = temp_path("inspect_default.gif");
    write_with_giflib(path, p);
    std::string png = temp_path("inspect.png");
    // Removed first, so a picture left by an earlier run can't make the check below pass.
    std::remove(png.c_str());
    RunResult r = run_inspector(path + " --png " + png);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json_field(r.out, "width"), "320");
    EXPECT_EQ(json_field(r.out, "height"), "200");
    EXPECT_EQ(json_field(r.out, "pixels"), "64000");
    std::vector<uint8_t> png_bytes = read_bytes(png);
    ASSERT_GT(png_bytes.size(), 8u);
    // The second byte of the PNG signature, which reads PNG from there on.
    EXPECT_EQ(png_bytes[1], 'P');

    // A 640x480 picture into the default buffer fills it and stops.
    Picture big = make_picture(640, 480, 256, Pattern::Noise, 78);
    std::string big_path = temp_path("inspect_big.gif");
    write_with_giflib(big_path, big);
    r = run_inspector(big_path);
    ASSERT_EQ(r.status, 0) << r.err;
    // 640 × 480 is 307200 pixels, of which the default 320 × 200 buffer takes 64000. Stopping
    // there is still a success, so the status is 0.
    EXPECT_EQ(json_field(r.out, "pixels"), "64000");

    r = run_inspector(temp_path("does_not_exist.gif"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;

    std::string junk = temp_path("junk.bin");
    write_bytes(junk, std::vector<uint8_t>(300, 0x11));
    r = run_inspector(junk);
    EXPECT_EQ(r.status, 1);
    // The JSON line is printed even when no decoder takes the file; the failure shows in the null
    // decoder, the exit status and the message.
    EXPECT_EQ(json_field(r.out, "decoder"), "null");
    EXPECT_FALSE(r.err.empty());
}

}  // namespace
