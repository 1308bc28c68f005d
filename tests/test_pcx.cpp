// PCX decoder: fixtures written here in both accepted forms, decoded back to their source pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assets/gif.h"
#include "assets/pcx.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "render/frame_buffers.h"
#include "support/test_machine.h"

namespace {

// Builds PCX files in memory, writes them to a shared temporary folder and checks what load_pcx
// makes of them. The usual path is make_image for the pixels, pcx_file for the encoded bytes,
// write_bytes, then decode, whose buffer is compared with expected_layout; tests of odd or damaged
// files start from pcx_header and add the data by hand. The decoder also reports through globals,
// namely picture_palette, last_picture_pixels and the machine's DAC, so tests that check these for
// leftovers fill them with known values first. The last tests reach the decoder through
// load_picture and the lumo-inspect program.
std::string temp_path(const std::string& name) {
    static std::string dir = make_temp_dir();
    return dir + "/" + name;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as an empty vector, so it shows up as a mismatch in the
// comparison.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- Fixture writer -----------------------------------------------------------------------------

struct PcxImage {
    int width = 0, height = 0;
    int bits = 8;                 // 8 (one plane) or 1 (four planes)
    std::vector<uint8_t> pixels;  // width × height colour indices
    std::vector<uint8_t> palette; // 768 bytes (8-bit form) or 48 (16-colour form), 8-bit values
};

// Fills the 128 bytes that precede the picture data. The corners are stored inclusively, so a
// width of 320 is written as x min 0 and x max 319, and 65536 is the largest size whose last
// coordinate still fits in 16 bits.
std::vector<uint8_t> pcx_header(int bits, int planes, int width, int height, const uint8_t* palette16 = nullptr) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = static_cast<uint8_t>(bits);
    // Words are stored low byte first: 319, or 0x013F, becomes 0x3F 0x01.
    auto word = [&](int at, int v) {
        h[at] = static_cast<uint8_t>(v);
        h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    word(4, 0);
    word(6, 0);
    word(8, width - 1);
    word(10, height - 1);
    word(12, 72);
    word(14, 72);
    // Bytes 16 to 63 hold the 16 colours of the four-plane form; without a palette they stay zero.
    if (palette16) std::memcpy(&h[16], palette16, 48);
    h[65] = static_cast<uint8_t>(planes);
    // Bytes in one row of one plane: 13 pixels take 13 bytes at 8 bits and 2 bytes at 1 bit.
    word(66, bits == 8 ? width : (width + 7) / 8);
    word(68, 1);
    return h;
}

// Run-length encodes one plane of one row.
void encode_line(std::vector<uint8_t>& out, const std::vector<uint8_t>& line) {
    size_t k = 0;
    while (k < line.size()) {
        // A count byte has six bits for the length, so a run stops at 63 and 90 equal bytes are
        // written as runs of 63 and 27.
        size_t run = 1;
        while (k + run < line.size() && run < 63 && line[k + run] == line[k]) ++run;
        // A byte with its top two bits set would be read as a count, so even a single one needs a
        // count before it: 0xC5 is written as 0xC1 0xC5, while a lone 0x12 goes out as it is.
        // Three bytes of 7 become 0xC3 0x07.
        if (run > 1 || (line[k] & 0xC0) == 0xC0) {
            out.push_back(static_cast<uint8_t>(0xC0 | run));
        }
        out.push_back(line[k]);
        k += run;
    }
}

std::vector<uint8_t> pcx_file(const PcxImage& im) {
    std::vector<uint8_t> f;
    if (im.bits == 8) {
        f = pcx_header(8, 1, im.width, im.height);
        for (int y = 0; y < im.height; ++y)
            encode_line(f, std::vector<uint8_t>(im.pixels.begin() + static_cast<ptrdiff_t>(y) * im.width,
                                                im.pixels.begin() + static_cast<ptrdiff_t>(y + 1) * im.width));
        // The 256-colour palette stands at the end of the file, after this marker, while the
        // 16-colour form carries its palette in the header and ends with the picture data.
        f.push_back(0x0C);
        f.insert(f.end(), im.palette.begin(), im.palette.end());
    } else {
        f = pcx_header(1, 4, im.width, im.height, im.palette.data());
        const int bytes = (im.width + 7) / 8;
        for (int y = 0; y < im.height; ++y)
            for (int plane = 0; plane < 4; ++plane) {
                // Each row is four lines in a fixed order, plane 0 first, and each line is encoded
                // on its own so that no run crosses from one plane to the next. The leftmost pixel
                // is the top bit of its byte; bits past the width stay 0.
                std::vector<uint8_t> line(bytes, 0);
                for (int x = 0; x < im.width; ++x)
                    if ((im.pixels[static_cast<size_t>(y) * im.width + x] >> plane) & 1)
                        line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                encode_line(f, line);
            }
    }
    return f;
}

// The seed fixes both the pixels and the palette, so a failing picture comes back the same on the
// next run. Rows divisible by 3 are noise; the others change colour every 1 + y % 90 pixels, so
// row 89 of a 320-pixel picture has stretches of 90, 90, 90 and 50.
PcxImage make_image(int width, int height, int bits, uint32_t seed) {
    PcxImage im;
    im.width = width;
    im.height = height;
    im.bits = bits;
    std::mt19937 rng(seed);
    const int colors = bits == 8 ? 256 : 16;
    im.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Runs of various lengths (longer than 63 too) with noise between them.
            int v = (y % 3 == 0) ? static_cast<int>(rng() % colors) : ((x / (1 + y % 90)) * 7 + y) % colors;
            im.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
        }
    im.palette.resize(bits == 8 ? 768 : 48);
    for (uint8_t& b : im.palette) b = static_cast<uint8_t>(rng());
    return im;
}

// Where the decoder puts the pixels: rows of width bytes, or in the 16-colour form rows of whole
// bytes of 8 pixels, so a row is up to 7 pixels wider than the picture.
std::vector<uint8_t> expected_layout(const PcxImage& im) {
    if (im.bits == 8) return im.pixels;
    // A width of 13 gives a stride of 16. The 3 extra pixels are expected to be 0 because pcx_file
    // leaves their bits clear in all four planes.
    const int stride = (im.width + 7) / 8 * 8;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * im.height, 0);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            out[static_cast<size_t>(y) * stride + x] = im.pixels[static_cast<size_t>(y) * im.width + x];
    return out;
}

// What one call of load_pcx left behind: its return value, the pixel count it reported, and the
// part of the buffer it was allowed to use.
struct Decoded {
    int result = 0;
    size_t pixels = 0;
    std::vector<uint8_t> buffer;
};

// Decodes into `size` bytes of a larger buffer whose rest must stay untouched.
Decoded decode(const std::string& path, size_t size, int set_dac = 0, uint8_t fill = 0) {
    Decoded d;
    // The 4096 bytes after the allowed size are a guard zone with a known value, so a write past
    // the end is caught here instead of damaging other memory.
    std::vector<uint8_t> buffer(size + 4096, 0xA5);
    std::fill(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(size), fill);
    // Cleared so that a call which sets no count can't pass with the one from an earlier picture.
    last_picture_pixels = 0;
    d.result = load_pcx(path.c_str(), buffer.data(), size, set_dac);
    d.pixels = last_picture_pixels;
    for (size_t k = size; k < buffer.size(); ++k)
        if (buffer[k] != 0xA5) {
            ADD_FAILURE() << "byte " << k << " past the buffer of " << size << " was written";
            break;
        }
    // The guard zone is cut off, so tests can compare the whole buffer with the pixels they
    // expect.
    buffer.resize(size);
    d.buffer = std::move(buffer);
    return d;
}

// ---- Both forms ---------------------------------------------------------------------------------

struct FormCase {
    const char* name;
    int width, height, bits;
};

class PcxForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(PcxForms, DecodeToTheSourcePixelsAndPalette) {
    start_test_machine();
    const FormCase& c = GetParam();
    PcxImage im = make_image(c.width, c.height, c.bits, 17u + c.width);
    std::string path = temp_path(std::string(c.name) + ".pcx");
    write_bytes(path, pcx_file(im));
    std::vector<uint8_t> expected = expected_layout(im);

    // Values the decoder must replace or leave: the DAC starts at 5, 6, 7 and the palette at 9, so
    // an entry it missed can be told from one it wrote.
    for (int k = 0; k < 256; ++k) set_dac_entry(static_cast<uint8_t>(k), 5, 6, 7);
    std::memset(picture_palette, 9, sizeof picture_palette);
    Decoded d = decode(path, expected.size(), 1);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, expected.size());
    EXPECT_EQ(d.buffer, expected);
    for (int k = 0; k < 768; ++k) {
        // Palette bytes lose their low two bits to fit the DAC's range of 0 to 63, so 200 becomes
        // 50. The 16-colour form supplies 48 bytes, and the remaining 720 must be cleared to 0.
        int want = k < static_cast<int>(im.palette.size()) ? im.palette[k] >> 2 : 0;
        ASSERT_EQ(picture_palette[k], want) << "palette byte " << k;
    }
    if (c.bits == 8) {
        EXPECT_EQ(std::memcmp(machine_dac(), picture_palette, 768), 0);
    } else {
        // The 16-colour form leaves the DAC alone.
        for (int k = 0; k < 256; ++k) ASSERT_EQ(machine_dac()[k * 3], 5) << k;
    }
}

// Widths 17, 13 and 1 are not multiples of 8; in the 1-bit form a single pixel still fills a row
// of 8. The case name serves as both test name and file name, so it has to be unique and keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pcx, PcxForms,
                         ::testing::Values(FormCase{"bits8_320x200", 320, 200, 8}, FormCase{"bits8_640x480", 640, 480, 8},
                                           FormCase{"bits8_17x5", 17, 5, 8}, FormCase{"bits1_320x200", 320, 200, 1},
                                           FormCase{"bits1_13x6", 13, 6, 1}, FormCase{"bits1_1x3", 1, 3, 1},
                                           FormCase{"bits1_640x480", 640, 480, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pcx, EachPlaneGivesOneBitOfTheColour) {
    // 8 pixels, one byte per plane: plane p sets bit p of the pixels whose bit is set in its byte.
    std::vector<uint8_t> f = pcx_header(1, 4, 8, 1);
    // 0x81 sets the first and last pixel, 0x42 the second and seventh, 0x24 the third and sixth,
    // 0x18 the middle two, so each pixel belongs to one plane and its colour is 1, 2, 4 or 8.
    const uint8_t planes[4] = {0x81, 0x42, 0x24, 0x18};
    for (uint8_t b : planes) {
        // A run of one, which is valid before any value and not just those from 0xC0 up.
        f.push_back(0xC1);
        f.push_back(b);
    }
    std::string path = temp_path("planes.pcx");
    write_bytes(path, f);
    Decoded d = decode(path, 8);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.buffer, (std::vector<uint8_t>{1, 2, 4, 8, 8, 4, 2, 1}));
}

TEST(Pcx, RunsAreCutAtTheEndOfTheRow) {
    struct Case {
        const char* name;
        int bits, width, height;
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases = {
        // A run of 6 on a row of 4: the last 2 are dropped and the next row starts afresh.
        {"bits8", 8, 4, 2, {0xC6, 0x07, 0x01, 0x02, 0x03, 0x04}, {7, 7, 7, 7, 1, 2, 3, 4}},
        // A run of 63 over a row of 3, then a literal 0xC0-coded value on the next row.
        {"bits8_long", 8, 3, 2, {0xFF, 0x09, 0xC1, 0xC5, 0xC2, 0x06}, {9, 9, 9, 0xC5, 6, 6}},
        // 1-bit, 16 pixels per row: plane 0 has a run of 5 bytes of which 2 fit; planes 1..3 a
        // literal 0 and a run of 2 zero bytes.
        {"bits1",
         1,
         16,
         2,
         {0xC5, 0xFF, 0x00, 0xC2, 0x00, 0xC2, 0x00, 0xC2, 0x00, 0xC2, 0x00, 0xC2, 0x00, 0xC2, 0x00, 0xC2, 0x00},
         std::vector<uint8_t>(16, 1)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = pcx_header(c.bits, c.bits == 8 ? 1 : 4, c.width, c.height);
        f.insert(f.end(), c.data.begin(), c.data.end());
        // Room for the marker byte and the 768 palette bytes, so the picture data is not taken for
        // the palette.
        if (c.bits == 8) f.insert(f.end(), 769, 0);
        std::string path = temp_path(std::string("cut_runs_") + c.name + ".pcx");
        write_bytes(path, f);
        // The 1-bit case lists the first of its two rows, so its buffer gets 16 bytes more than
        // the expected pixels.
        Decoded d = decode(path, c.expected.size() + (c.bits == 1 ? 16 : 0));
        ASSERT_EQ(d.result, 1) << c.name;
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), d.buffer.begin())) << c.name;
    }
}

TEST(Pcx, ShortFileReadsAsRunsOfColour255) {
    // Literal bytes only, so that the n-th data byte is the n-th pixel.
    const int width = 320, height = 200;
    PcxImage im;
    im.width = width;
    im.height = height;
    im.bits = 8;
    // Odd pixels are 17 and even ones 18 to 186, so no two neighbours are equal and none reaches
    // 0xC0; the encoder therefore writes one byte for each pixel.
    for (int k = 0; k < width * height; ++k) im.pixels.push_back(static_cast<uint8_t>(k % 2 ? 17 : 18 + k % 170));
    im.palette.assign(768, 200);
    std::vector<uint8_t> whole = pcx_file(im);
    for (size_t data_bytes : {size_t{0}, size_t{1}, size_t{700}, size_t{5000}, size_t{63999}}) {
        // The cut comes after the header, from no data at all up to one byte short of the 64000
        // pixels.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(128 + data_bytes));
        std::string path = temp_path("short.pcx");
        write_bytes(path, part);
        Decoded d = decode(path, static_cast<size_t>(width) * height);
        ASSERT_EQ(d.result, 1) << data_bytes;
        EXPECT_EQ(d.pixels, static_cast<size_t>(width) * height);
        EXPECT_TRUE(std::equal(d.buffer.begin(), d.buffer.begin() + static_cast<ptrdiff_t>(data_bytes), im.pixels.begin()))
            << data_bytes;
        EXPECT_TRUE(std::all_of(d.buffer.begin() + static_cast<ptrdiff_t>(data_bytes), d.buffer.end(),
                                [](uint8_t b) { return b == 255; }))
            << data_bytes;
        // With 700 data bytes the file has 828, so its last 768 start at byte 60, inside the
        // header. The two shortest files, of 128 and 129 bytes, are too small for this check.
        if (part.size() >= 768) {
            // The palette is whatever the last 768 bytes of the file are.
            for (int k = 0; k < 768; ++k) ASSERT_EQ(picture_palette[k], part[part.size() - 768 + k] >> 2) << k;
        }
    }
    // The 16-colour form: every missing byte is a run of 0xFF in every plane, colour 15.
    PcxImage im1 = make_image(16, 4, 1, 3);
    std::vector<uint8_t> whole1 = pcx_file(im1);
    std::vector<uint8_t> header_only(whole1.begin(), whole1.begin() + 128);
    std::string path1 = temp_path("short1.pcx");
    write_bytes(path1, header_only);
    Decoded d1 = decode(path1, 64);
    ASSERT_EQ(d1.result, 1);
    EXPECT_TRUE(std::all_of(d1.buffer.begin(), d1.buffer.end(), [](uint8_t b) { return b == 15; }));
}

TEST(Pcx, NothingIsWrittenPastTheBuffer) {
    struct Case {
        const char* name;
        int bits, width, height;
        size_t size;          // buffer given to the decoder
        size_t pixels;        // how far its output reaches
    };
    // The sizes end the output at different places: 64000 bytes cut a 640-pixel row sequence after
    // 100 rows, 5000 bytes end inside the first row of 5464 pixels, and 77 bytes hold four rows of
    // 16 and the 13 real pixels of the fifth.
    const std::vector<Case> cases = {
        {"wider_and_taller", 8, 640, 480, 64000, 64000},
        {"taller", 8, 320, 400, 64000, 64000},
        {"wider_than_all", 8, 70000 % 65536 + 1000, 3, 5000, 5000},
        {"bits1_taller", 1, 320, 300, 64000, 64000},
        // The last row's 7 extra pixels fall past the end of the buffer.
        {"bits1_extra_at_end", 1, 13, 5, 16 * 4 + 13, 16 * 4 + 13},
        {"bits1_extra_exact", 1, 13, 5, 16 * 5, 16 * 5},
    };
    for (const Case& c : cases) {
        PcxImage im = make_image(c.width, c.height, c.bits, 5);
        std::string path = temp_path(std::string("bounded_") + c.name + ".pcx");
        write_bytes(path, pcx_file(im));
        Decoded d = decode(path, c.size, 0, 0);
        ASSERT_EQ(d.result, 1) << c.name;
        EXPECT_EQ(d.pixels, c.pixels) << c.name;
        std::vector<uint8_t> expected = expected_layout(im);
        // The full layout may be longer than the buffer, so the comparison covers as much of it as
        // the buffer holds.
        EXPECT_TRUE(std::equal(d.buffer.begin(), d.buffer.end(), expected.begin())) << c.name;
    }
    // x max below x min: no column at all, nothing written.
    {
        std::vector<uint8_t> f = pcx_header(8, 1, 1, 10);
        f[4] = 5;  // x min 5, x max 0
        // There is data to decode, and its value differs from the 0x5A fill, so a stray pixel
        // would show.
        f.insert(f.end(), 800, 0x01);
        std::string path = temp_path("bounded_negative_width.pcx");
        write_bytes(path, f);
        Decoded d = decode(path, 100, 0, 0x5A);
        ASSERT_EQ(d.result, 1);
        EXPECT_EQ(d.pixels, 0u);
        EXPECT_TRUE(std::all_of(d.buffer.begin(), d.buffer.end(), [](uint8_t b) { return b == 0x5A; }));
    }
    // A header that claims 65536 × 65536 pixels over a file with no data: cut at the buffer.
    std::vector<uint8_t> f = pcx_header(8, 1, 65536, 65536);
    std::string path = temp_path("bounded_huge.pcx");
    write_bytes(path, f);
    Decoded d = decode(path, 64000);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, 64000u);
    EXPECT_TRUE(std::all_of(d.buffer.begin(), d.buffer.end(), [](uint8_t b) { return b == 255; }));
    // The same size in four planes: absent data reads as set bits in each plane, which gives
    // colour 15 where the 8-bit form gave 255.
    std::vector<uint8_t> f1 = pcx_header(1, 4, 65536, 65536);
    write_bytes(path, f1);
    d = decode(path, 64000);
    ASSERT_EQ(d.result, 1);
    EXPECT_TRUE(std::all_of(d.buffer.begin(), d.buffer.end(), [](uint8_t b) { return b == 15; }));
}

TEST(Pcx, RejectedHeadersLeaveEverythingAsItWas) {
    start_test_machine();
    struct Case {
        const char* name;
        int offset;
        uint8_t value;
    };
    const std::vector<Case> cases = {
        {"manufacturer", 0, 0x0B}, {"version_4", 1, 4},  {"version_3", 1, 3},  {"encoding_0", 2, 0},
        {"bits8_planes3", 65, 3},  {"bits8_planes0", 65, 0}, {"bits4", 3, 4}, {"bits2", 3, 2},
    };
    PcxImage im = make_image(32, 4, 8, 9);
    std::vector<uint8_t> good = pcx_file(im);
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        // One byte of an otherwise valid file is changed, so the rejection can be put down to that
        // field alone.
        f[c.offset] = c.value;
        std::string path = temp_path(std::string("reject_") + c.name + ".pcx");
        write_bytes(path, f);
        for (int k = 0; k < 256; ++k) set_dac_entry(static_cast<uint8_t>(k), 1, 2, 3);
        std::memset(picture_palette, 7, sizeof picture_palette);
        // The buffer would hold the whole 32 × 4 picture and the DAC is asked for, so a decoder
        // that took the header would change all three places checked below.
        Decoded d = decode(path, 128, 1, 0x5A);
        EXPECT_EQ(d.result, 0) << c.name;
        EXPECT_TRUE(std::all_of(d.buffer.begin(), d.buffer.end(), [](uint8_t b) { return b == 0x5A; })) << c.name;
        EXPECT_TRUE(std::all_of(picture_palette, picture_palette + 768, [](uint8_t b) { return b == 7; })) << c.name;
        EXPECT_EQ(machine_dac()[0], 1) << c.name;
    }
    // 1 bit in one plane is not one of the two forms either.
    std::vector<uint8_t> f = pcx_header(1, 1, 8, 1);
    f.push_back(0);
    std::string path = temp_path("reject_bits1_planes1.pcx");
    write_bytes(path, f);
    EXPECT_EQ(decode(path, 8).result, 0);
    // Nor is a header cut short, nor a file that is not there.
    write_bytes(path, std::vector<uint8_t>(good.begin(), good.begin() + 100));
    // 100 bytes are fewer than the 128 of a header.
    EXPECT_EQ(decode(path, 8).result, 0);
    EXPECT_EQ(decode(temp_path("no_such.pcx"), 8).result, 0);
}

TEST(Pcx, LoadPictureHandsNonGifFilesToThePcxDecoder) {
    for (int bits : {8, 1}) {
        PcxImage im = make_image(320, 200, bits, 44);
        std::string path = temp_path("fallback.pcx");
        write_bytes(path, pcx_file(im));
        std::vector<uint8_t> dest(64000, 0);
        // The same buffer size fits both forms because 320 is a multiple of 8 and the 1-bit rows
        // need no extra pixels.
        ASSERT_EQ(load_picture(path.c_str(), dest.data(), dest.size(), 0), 1);
        EXPECT_EQ(last_picture_decoder, PICTURE_PCX);
        EXPECT_EQ(last_picture_pixels, 64000u);
        EXPECT_EQ(dest, expected_layout(im));
    }
}

TEST(Pcx, FileSize) {
    std::string path = temp_path("size.bin");
    write_bytes(path, std::vector<uint8_t>(12345, 1));
    EXPECT_EQ(file_size(path.c_str()), 12345);
    write_bytes(path, {});
    EXPECT_EQ(file_size(path.c_str()), 0);
    // A missing file gives the same 0 as an empty one, so the result alone can't tell them apart.
    EXPECT_EQ(file_size(temp_path("missing.bin").c_str()), 0);
}

TEST(Inspector, DecodesPcxInBothForms) {
    for (int bits : {8, 1}) {
        PcxImage im = make_image(320, 200, bits, 45);
        std::string path = temp_path("inspect.pcx");
        write_bytes(path, pcx_file(im));
        std::string raw = temp_path("inspect_pcx.raw"), out = temp_path("inspect_pcx.json");
        // The command goes through the shell with its paths unquoted, so the temporary folder's
        // name must not contain spaces. The pixels go to the --raw file and the JSON report to
        // standard output, which is redirected.
        std::string command = std::string(LUMO_BIN_DIR "/lumo-inspect picture ") + path + " --raw " + raw + " >" + out;
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << bits;
        std::vector<uint8_t> json = read_bytes(out);
        std::string text(json.begin(), json.end());
        // The report is searched as plain text, so these checks also depend on its spacing after
        // the colon.
        EXPECT_NE(text.find("\"decoder\": \"pcx\""), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("\"pixels\": 64000"), std::string::npos) << text.substr(0, 200);
        EXPECT_EQ(read_bytes(raw), expected_layout(im)) << bits;
    }
}

}  // namespace
