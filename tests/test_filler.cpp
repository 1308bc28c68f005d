// The triangle filler and the light sprite.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "render/frame_buffers.h"
#include "render/triangle_filler.h"
#include "support/fingerprint.h"
#include "support/test_machine.h"
#include "support/triangles.h"

namespace {

// The frame the filler draws into, with a whole frame of guard bytes on either side.
constexpr uint8_t GUARD = 0xEE;
uint8_t guarded[3 * SCREEN_BYTES];
uint8_t* const frame = guarded + SCREEN_BYTES;
// Texture pages: texel (u, v) of page 0 is u + v; the second page lies behind it.
uint8_t pages[3 * SCREEN_BYTES];

// RasterTri is filled by position: the three screen corners, then the texture pointer, then the
// three texel pairs, so this list depends on the order of its members. With the default texture,
// (0, 0) is the first byte of `pages`, and a negative texel row would fall before the array.
void set_triangle(Corner a, Corner b, Corner c, const uint8_t* texture = pages) {
    raster_tri = {a.x, a.y, b.x, b.y, c.x, c.y, texture, a.u, a.v, b.u, b.v, c.u, c.v};
}

uint8_t& pixel(int x, int y) { return frame[y * SCREEN_W + x]; }

// Compares the first and last thirds of `guarded` and leaves the frame between them out. SetUp
// alone writes the guards, so one call at the end of a test covers all the triangles drawn in it.
bool guards_intact() {
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        if (guarded[i] != GUARD || guarded[2 * SCREEN_BYTES + i] != GUARD) return false;
    }
    return true;
}

// Counts nonzero bytes, so the frame has to be cleared beforehand, and a drawn pixel whose texel
// is 0 is not counted.
int drawn_pixels() {
    int n = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) n += frame[i] != 0;
    return n;
}

class Filler : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole array gets the guard value first and the middle third is then cleared; the
        // other way round the frame would be lost under guard bytes.
        std::memset(guarded, GUARD, sizeof guarded);
        std::memset(frame, 0, SCREEN_BYTES);
        // The rows run on through all three pages, so texel (5, 200) holds 205, the same value as
        // the first row of the second page at column 5. Sums above 255 wrap to 8 bits.
        for (int v = 0; v < 3 * SCREEN_H; ++v)
            for (int u = 0; u < SCREEN_W; ++u) pages[v * SCREEN_W + u] = static_cast<uint8_t>(u + v);
        raster_target = frame;
    }
};

// Texel coordinates equal screen coordinates here, so pixel (x, y) should hold x + y: column 13 of
// row 10 gives 23. Row 20 holds just the pointed bottom corner and stays empty.
TEST_F(Filler, RightTriangleWithTexelsFromItsCorners) {
    set_triangle({10, 10, 10, 10}, {20, 10, 20, 10}, {10, 20, 10, 20});
    fill_textured_triangle();
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(pixel(x, 10), 20 + (x - 10)) << "column " << x;
    EXPECT_EQ(pixel(9, 10), 0);
    EXPECT_EQ(pixel(21, 10), 0);
    for (int x = 0; x < SCREEN_W; ++x) EXPECT_EQ(pixel(x, 20), 0) << "column " << x;
    for (int x = 0; x < SCREEN_W; ++x) EXPECT_EQ(pixel(x, 9), 0) << "column " << x;
    // Row 15: the edge from (20, 10) to (10, 20) is at column 15; the span has both ends.
    EXPECT_NE(pixel(10, 15), 0);
    EXPECT_NE(pixel(15, 15), 0);
    EXPECT_EQ(pixel(16, 15), 0);
    EXPECT_TRUE(guards_intact());
}

TEST_F(Filler, NeverWritesTheBlock) {
    // The triangle sticks out of the frame on all four sides, with columns -40 to 400 and rows -30
    // to 260, so the block is compared after a fill that had to clip.
    set_triangle({-40, -30, 0, 0}, {400, 90, 320, 100}, {60, 260, 0, 200});
    RasterTri before = raster_tri;
    fill_textured_triangle();
    EXPECT_EQ(std::memcmp(&before, &raster_tri, sizeof before), 0);
}

struct NothingCase {
    const char* what;
    Corner a, b, c;
};

TEST_F(Filler, TrianglesThatDrawNothing) {
    // The frame ends at column 319 and row 199, so a corner at 320 or 200 is already outside. In
    // the "40000 apart" cases each coordinate fits in 16 bits by itself but the difference between
    // two of them does not.
    const NothingCase cases[] = {
        {"all corners on one row", {10, 50, 0, 0}, {200, 50, 100, 0}, {90, 50, 50, 50}},
        {"wholly above the frame", {10, -50, 0, 0}, {200, -10, 100, 0}, {90, -1, 50, 50}},
        {"wholly below the frame", {10, 200, 0, 0}, {200, 260, 100, 0}, {90, 300, 50, 50}},
        {"wholly left of the frame", {-100, 10, 0, 0}, {-2, 50, 100, 0}, {-50, 90, 50, 50}},
        {"wholly right of the frame", {320, 10, 0, 0}, {400, 50, 100, 0}, {500, 90, 50, 50}},
        {"a column beyond 16 bits", {40000, 10, 0, 0}, {10, 50, 100, 0}, {90, 90, 50, 50}},
        {"a row beyond 16 bits", {100, -40000, 0, 0}, {10, 50, 100, 0}, {90, 90, 50, 50}},
        {"a texel column beyond 16 bits", {100, 10, 70000, 0}, {10, 50, 100, 0}, {90, 90, 50, 50}},
        {"columns 40000 apart", {-20000, 10, 0, 0}, {20000, 50, 100, 0}, {90, 90, 50, 50}},
        {"rows 40000 apart", {100, -20000, 0, 0}, {10, 20000, 100, 0}, {90, 90, 50, 50}},
        {"texel rows 40000 apart", {100, 10, 0, -20000}, {10, 50, 100, 20000}, {90, 90, 50, 50}},
    };
    for (const NothingCase& c : cases) {
        // Cleared for each case so that the count belongs to that triangle alone. The guards are
        // not refilled, so the check after the loop covers the whole table.
        std::memset(frame, 0, SCREEN_BYTES);
        set_triangle(c.a, c.b, c.c);
        fill_textured_triangle();
        EXPECT_EQ(drawn_pixels(), 0) << c.what;
    }
    EXPECT_TRUE(guards_intact());
}

TEST_F(Filler, FlatTopDrawsItsTopRowAndAPointedTopDoesNot) {
    // Both triangles in this test map u = x - 39 and v = y - 9. The texels then lie between 2 and
    // 42, so a drawn pixel cannot be mistaken for an empty one.
    set_triangle({40, 10, 1, 1}, {60, 10, 21, 1}, {50, 30, 11, 21});
    fill_textured_triangle();
    for (int x = 40; x <= 60; ++x) EXPECT_NE(pixel(x, 10), 0) << "flat top, column " << x;

    std::memset(frame, 0, SCREEN_BYTES);
    set_triangle({50, 10, 11, 1}, {40, 30, 1, 21}, {60, 30, 21, 21});
    fill_textured_triangle();
    for (int x = 0; x < SCREEN_W; ++x) EXPECT_EQ(pixel(x, 10), 0) << "pointed top, column " << x;
    EXPECT_NE(pixel(50, 11), 0);
    // The flat bottom row of this one is drawn.
    for (int x = 40; x <= 60; ++x) EXPECT_NE(pixel(x, 30), 0) << "flat bottom, column " << x;
}

TEST_F(Filler, TopClippingContinuesTheEdges) {
    // The same triangle drawn 60 rows lower, wholly inside the frame, is the reference.
    static uint8_t reference[SCREEN_BYTES];
    set_triangle({30, 20, 3, 7}, {300, 110, 250, 90}, {5, 180, 60, 190});
    fill_textured_triangle();
    std::memcpy(reference, frame, SCREEN_BYTES);

    std::memset(frame, 0, SCREEN_BYTES);
    // Corners and texels match the reference apart from the 60 rows. The top corner is 40 rows
    // above the frame, so row 0 must show the edges and texels as they stand 40 steps down, not as
    // they start.
    set_triangle({30, -40, 3, 7}, {300, 50, 250, 90}, {5, 120, 60, 190});
    fill_textured_triangle();
    for (int y = 0; y <= 120; ++y) {
        // Whole rows are compared, so the span ends and the texels between them must both agree:
        // row 0 with reference row 60, row 120 with reference row 180.
        ASSERT_EQ(std::memcmp(frame + y * SCREEN_W, reference + (y + 60) * SCREEN_W, SCREEN_W), 0) << "row " << y;
    }
    for (int y = 121; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) ASSERT_EQ(pixel(x, y), 0);
    EXPECT_TRUE(guards_intact());
}

TEST_F(Filler, BottomStopsAtTheLastRow) {
    // The lowest corner is at row 400. Rows 200 to 399 would land in the guard bytes behind the
    // frame, which is where a missing stop at row 199 would show.
    set_triangle({100, 150, 0, 0}, {200, 150, 100, 0}, {150, 400, 50, 250});
    fill_textured_triangle();
    EXPECT_NE(pixel(150, 199), 0);
    EXPECT_TRUE(guards_intact());
}

TEST_F(Filler, WideSpanIsClippedAndItsTexelsStepInFromTheLeftEnd) {
    // Row 0 runs from column -10 (u = 0) to column 329 (u = 339): one texel per column, the
    // last ones reading on into the next texel row.
    set_triangle({-10, 0, 0, 0}, {329, 0, 339, 0}, {159, 100, 169, 100});
    fill_textured_triangle();
    for (int x = 0; x < SCREEN_W; ++x) ASSERT_EQ(pixel(x, 0), pages[x + 10]) << "column " << x;
    EXPECT_TRUE(guards_intact());
}

TEST_F(Filler, SharedEdgeIsDrawnByBothTriangles) {
    // All corners have texel (5, 5), so any pixel drawn holds 10. Pixel (30, 30) lies on the
    // diagonal common to both triangles, and the frame is cleared in between so that the second
    // one has to draw it too.
    set_triangle({10, 10, 5, 5}, {50, 10, 5, 5}, {10, 50, 5, 5});
    fill_textured_triangle();
    const int first = drawn_pixels();
    EXPECT_NE(pixel(30, 30), 0);
    std::memset(frame, 0, SCREEN_BYTES);
    set_triangle({50, 10, 5, 5}, {10, 50, 5, 5}, {50, 50, 5, 5});
    fill_textured_triangle();
    EXPECT_NE(pixel(30, 30), 0);
    EXPECT_GT(first, 0);
}

TEST_F(Filler, TexelCoordinateAtThePageEdgeReadsOnward) {
    // u = 320 on row 0 is the first texel of row 1; v = 200 is the next page's first row.
    set_triangle({0, 0, 318, 0}, {2, 0, 320, 0}, {0, 2, 318, 2});
    fill_textured_triangle();
    EXPECT_EQ(pixel(2, 0), pages[320]);
    std::memset(frame, 0, SCREEN_BYTES);
    set_triangle({0, 0, 5, 200}, {4, 0, 9, 200}, {0, 4, 5, 204});
    fill_textured_triangle();
    EXPECT_EQ(pixel(0, 0), pages[SCREEN_BYTES + 5]);
}

TEST_F(Filler, EveryWriteStaysInTheFrame) {
    // Random triangles over the whole 16-bit range that the filler takes; texel coordinates
    // inside the page.
    uint32_t seed = 12345;
    // Returns a number from lo to hi, both included. The low 8 bits of the seed are dropped
    // because the low bits of such a generator repeat after short periods.
    auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int n = 0; n < 3000; ++n) {
        // Three sizes take turns: far beyond the frame, moderately beyond it, and close to it.
        const int32_t range = n % 3 == 0 ? 16383 : n % 3 == 1 ? 600 : 200;
        Corner c[3];
        for (Corner& k : c) k = {next(-range, range + 320), next(-range, range + 200), next(0, 320), next(0, 200)};
        set_triangle(c[0], c[1], c[2]);
        fill_textured_triangle();
    }
    // Extreme steps: a 32768-column edge one row tall.
    set_triangle({16384, 1, 0, 0}, {-16384, 0, 320, 0}, {0, 100, 0, 200});
    fill_textured_triangle();
    // The first edge climbs 32767 columns in one row, and the second runs from row 1 up to row
    // -32767, a difference of -32768, the lowest value 16 bits can hold.
    set_triangle({-16384, 0, 0, 0}, {16383, 1, 320, 200}, {16383, -32768 + 1, 0, 200});
    fill_textured_triangle();
    EXPECT_TRUE(guards_intact());
}

// ---- Known frames ------------------------------------------------------------------------
//
// Random triangles of every kind, drawn one after another into one frame that starts as noise and
// lies between guard bytes, which the texels of a triangle that reads the frame itself may reach
// into too. After each kind the frame, guard bytes included, must be the one that a second
// implementation of these rules drew (one that took triangles inside the frame from the top
// corner down, with steps from reciprocal tables, and was checked against the rules written out
// one pixel at a time): one fingerprint per kind. When one differs, the test prints the whole
// table as it is now.

// Where the triangles of a kind may put their corners; each makes one triangle at a time.
struct TriangleKind {
    // Printed when a triangle differs, and its length also seeds the generator, so rewording a
    // name can change the triangles that kind makes.
    const char* what;
    void (*make)(Rng& r, int n, Corner (&c)[3]);
};

// Texel coordinates around the page, which lies in the middle of `pages`.
void texels(Rng& r, Corner (&c)[3]) {
    // Counted from the middle page, the lowest corner offset is -90 × 320 - 300 = -29100 and the
    // highest 290 × 320 + 620 = 93420. Both stay inside `pages`, which has 64000 bytes before that
    // point and 128000 from it on.
    for (Corner& k : c) k.u = r(-300, 620), k.v = r(-90, 290);
}

void corners_in(Rng& r, Corner (&c)[3], int32_t x_lo, int32_t x_hi, int32_t y_lo, int32_t y_hi) {
    for (Corner& k : c) k.x = r(x_lo, x_hi), k.y = r(y_lo, y_hi);
    texels(r, c);
}

const TriangleKind kinds[] = {
    {"small, inside the frame",
     [](Rng& r, int, Corner (&c)[3]) {
         const int32_t x = r(0, 300), y = r(0, 180);
         // The box is at most 20 pixels each way; the limits 319 and 199 keep it in the frame when
         // it starts near the right or bottom edge.
         corners_in(r, c, x, std::min(x + r(0, 19), 319), y, std::min(y + r(0, 19), 199));
     }},
    {"any size, inside the frame", [](Rng& r, int, Corner (&c)[3]) { corners_in(r, c, 0, 319, 0, 199); }},
    {"on the frame's edges",
     [](Rng& r, int, Corner (&c)[3]) {
         // About half of the columns are forced to 0 or 319 and half of the rows to 0 or 199, so
         // corners often land exactly on a border or in a corner of the frame.
         for (Corner& k : c) k.x = r(0, 1) ? r(0, 1) * 319 : r(0, 319), k.y = r(0, 1) ? r(0, 1) * 199 : r(0, 199);
         texels(r, c);
     }},
    {"across the left side", [](Rng& r, int, Corner (&c)[3]) { corners_in(r, c, -200, 100, -20, 220); }},
    {"across the right side", [](Rng& r, int, Corner (&c)[3]) { corners_in(r, c, 220, 520, -20, 220); }},
    {"across the top", [](Rng& r, int, Corner (&c)[3]) { corners_in(r, c, -20, 340, -150, 60); }},
    {"across the bottom", [](Rng& r, int, Corner (&c)[3]) { corners_in(r, c, -20, 340, 140, 350); }},
    {"larger than the frame", [](Rng& r, int, Corner (&c)[3]) { corners_in(r, c, -2000, 2300, -2000, 2200); }},
    {"huge", [](Rng& r, int, Corner (&c)[3]) { corners_in(r, c, -16384, 16383, -16384, 16383); }},
    {"flat top or flat bottom",
     [](Rng& r, int n, Corner (&c)[3]) {
         corners_in(r, c, -60, 380, -40, 240);
         // Copies the row of the next corner, with the pair rotating with n: n = 4 levels corners
         // 1 and 2. Whether that makes a flat top or a flat bottom depends on where the third
         // corner fell.
         c[n % 3].y = c[(n + 1) % 3].y;
     }},
    {"edges one row tall",
     [](Rng& r, int n, Corner (&c)[3]) {
         corners_in(r, c, -60, 380, -5, 205);
         c[n % 3].y = c[(n + 1) % 3].y + (r(0, 1) ? 1 : -1);
         // For one n in seven the third corner also sits one row from the shared one, so two edges
         // are one row tall and the remaining one spans 0 or 2 rows.
         if (n % 7 == 0) c[(n + 2) % 3].y = c[(n + 1) % 3].y + (r(0, 1) ? 1 : -1);
     }},
    {"long steep and long flat edges, one row to a few",
     [](Rng& r, int n, Corner (&c)[3]) {
         corners_in(r, c, -16384, 16383, -10, 210);
         const int32_t y = r(-3, 203);
         // Replaces the rows drawn above. The three corners share a band of n % 4 + 1 rows while
         // their columns may be 32767 apart; when n % 4 is 0 they all lie on one row.
         for (Corner& k : c) k.y = y + r(0, n % 4);
     }},
    {"flat tops of every width",
     [](Rng& r, int n, Corner (&c)[3]) {
         // Top row from column x to x + w - 1, the widths running 1..80 and then wider.
         const int32_t w = n % 100 < 80 ? n % 100 + 1 : r(81, 400);
         // Limiting the width to 300 here keeps the upper bound at 30 or more, so the range for x
         // never turns empty, even at w = 400.
         const int32_t x = r(-20, 330 - std::min(w, 300)), y = r(-2, 190), h = r(1, 12);
         c[0] = {x, y, 0, 0};
         c[1] = {x + w - 1, y, 0, 0};
         c[2] = {x + r(-8, w + 8), y + h, 0, 0};
         texels(r, c);
         // The two indices go through all nine pairs as n advances, so the flat edge is not tied
         // to fixed corners of the block. Equal indices, as for n = 4, leave the order alone.
         std::swap(c[n % 3], c[(n / 3) % 3]);
     }},
    {"slim slanted triangles, spans of a few pixels",
     [](Rng& r, int n, Corner (&c)[3]) {
         const int32_t w = n % 70 + 1, x = r(-10, 320), y = r(-20, 200), h = r(2, 120), s = r(-200, 200);
         c[0] = {x, y, 0, 0};
         c[1] = {x + w, y + r(0, 2), 0, 0};
         c[2] = {x + s, y + h, 0, 0};
         texels(r, c);
         std::swap(c[n % 3], c[(n / 3) % 3]);
     }},
    {"texels far apart",
     [](Rng& r, int, Corner (&c)[3]) {
         // These corners still address bytes inside `pages`: the extremes are -70 × 320 - 16000 =
         // -38400 and 270 × 320 + 16000 = 102400 from the middle page.
         for (Corner& k : c) k = {r(-40, 360), r(-40, 240), r(-16000, 16000), r(-70, 270)};
     }},
    {"texel columns as far apart as the block takes, 32768",
     [](Rng& r, int n, Corner (&c)[3]) {
         // u1 - u0 = -32768 fits in 16 bits; the spans' differences reach 32768 and wrap.
         corners_in(r, c, -40, 360, -40, 240);
         c[0].u = 32767;
         c[1].u = -1;
         // For odd n the third corner lies anywhere between the other two; for even n it repeats
         // one of them, so two edges carry the full difference of 32768.
         c[2].u = n % 2 ? r(-1, 32767) : (r(0, 1) ? 32767 : -1);
         for (Corner& k : c) k.v = r(-20, 90);
     }},
};

uint8_t frames[3 * SCREEN_BYTES];

// clang-format off
const uint64_t KNOWN_FRAMES[std::size(kinds)] = {
    0x3540140901ba83e1ull, 0x63fc9945c6e2451cull, 0xa4ba10a27fcafe3cull, 0x0eb3b5e35e0d779cull,
    0xab7c200dd188cf52ull, 0xbca28ae0ae9325e0ull, 0xe9a5f9daca0fd3a8ull, 0x5a152f3cff46f459ull,
    0x2cf6a497ceae06f0ull, 0x318a2c24d1924ac2ull, 0x4155083dafb43228ull, 0xc9c034000b3ac76eull,
    0xc4ddaf2976ee1bf9ull, 0xd83296a59877f3f1ull, 0x2defdcdbf604bb4dull, 0x1d8bba54e952cb5bull,
};
// clang-format on

TEST_F(Filler, DrawsTheKnownFrames) {
    Rng fill{99};
    for (uint8_t& b : pages) b = static_cast<uint8_t>(fill(0, 255));
    for (int i = 0; i < 3 * SCREEN_BYTES; ++i) frames[i] = static_cast<uint8_t>(i * 7 + i / 991);
    uint8_t* const target = frames + SCREEN_BYTES;
    raster_target = target;
    std::string table;
    bool same = true;
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const TriangleKind& kind = kinds[k];
        Rng r{static_cast<uint32_t>(std::strlen(kind.what)) * 7919u};
        for (int n = 0; n < 4000; ++n) {
            Corner c[3];
            kind.make(r, n, c);
            // Most triangles take the middle page; some the frame itself, a few rows above or below
            // its first row, as a face whose page is the frame would.
            const bool page_is_frame = n % 16 == 15;
            const ptrdiff_t from_frame = SCREEN_W * r(-40, 40) + r(-20, 20);
            if (page_is_frame) {
                for (Corner& k : c) k.u = r(-300, 620) / 2, k.v = r(-90, 290) / 2;
            }
            set_triangle(c[0], c[1], c[2], page_is_frame ? target + from_frame : pages + SCREEN_BYTES);
            fill_textured_triangle();
        }
        const uint64_t now = fingerprint(frames, sizeof frames);
        char row[32];
        std::snprintf(row, sizeof row, "0x%016llxull,", static_cast<unsigned long long>(now));
        table += row;
        table += k % 4 == 3 ? "\n" : " ";
        if (now != KNOWN_FRAMES[k]) {
            ADD_FAILURE() << kind.what << ": not the known frame";
            same = false;
        }
    }
    if (!same) std::printf("the frames now:\n%s", table.c_str());
}
// ---- The light sprite ----------------------------------------------------------------------

class Sprite : public ::testing::Test {
protected:
    // flare_texture is not reset here, so each test has to fill it before drawing.
    void SetUp() override {
        build_row_offsets();
        std::memset(back_buffer, 0, SCREEN_BYTES);
    }
    // Texel (row, column) = 1 + column, or 1 + row.
    static void sprite_of_columns() {
        // Values run from 1 to 64 and avoid 0, the transparent colour, so each pixel the sprite
        // covers is counted and tells which column it was sampled from.
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) flare_texture[r * 64 + c] = static_cast<uint8_t>(1 + c);
    }
    static void sprite_of_rows() {
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) flare_texture[r * 64 + c] = static_cast<uint8_t>(1 + r);
    }
    static int drawn() {
        int n = 0;
        for (int i = 0; i < SCREEN_BYTES; ++i) n += back_buffer[i] != 0;
        return n;
    }
};

// The texel for each of 20 pixels: the whole part of (k + 1) × 63 / 20, or 3.15 per pixel. Pixel 5
// gives 18.9, so 18, and pixel 6 gives 22.05, so 22. The last is 62 because the product stays just
// short of 63.
const int spec_samples[20] = {3, 6, 9, 12, 15, 18, 22, 25, 28, 31, 34, 37, 40, 44, 47, 50, 53, 56, 59, 62};

TEST_F(Sprite, TwentyPixelSquareSamplesEveryThirdTexel) {
    sprite_of_columns();
    draw_light_sprite(150, 90, 170, 110);
    for (int y = 90; y < 110; ++y)
        for (int k = 0; k < 20; ++k) ASSERT_EQ(back_buffer[y * 320 + 150 + k], 1 + spec_samples[k]) << y << "," << k;
    // 20 × 20 pixels: the right and bottom coordinates, 170 and 110, are not part of the square.
    EXPECT_EQ(drawn(), 400);

    std::memset(back_buffer, 0, SCREEN_BYTES);
    sprite_of_rows();
    draw_light_sprite(150, 90, 170, 110);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(back_buffer[(90 + k) * 320 + 160], 1 + spec_samples[k]) << "row " << k;
    EXPECT_EQ(drawn(), 400);
}

TEST_F(Sprite, ColourZeroIsTransparent) {
    std::memset(flare_texture, 0, sizeof flare_texture);
    flare_texture[3 * 64 + 3] = 9;  // the first texel sampled
    // A background of 5 instead of 0 makes a texel 0 that was written visible as a change. The
    // samples are all different, so texel (3, 3) is used for one pixel only.
    std::memset(back_buffer, 5, SCREEN_BYTES);
    draw_light_sprite(150, 90, 170, 110);
    EXPECT_EQ(back_buffer[90 * 320 + 150], 9);
    int changed = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) changed += back_buffer[i] != 5;
    EXPECT_EQ(changed, 1);
}

struct SpriteNothing {
    const char* what;
    int32_t x0, y0, x1, y1;
};

TEST_F(Sprite, RectanglesThatDrawNothing) {
    sprite_of_columns();
    const SpriteNothing cases[] = {
        {"zero width", 100, 50, 100, 80},
        {"zero height", 100, 50, 140, 50},
        {"negative width", 140, 50, 100, 80},
        {"negative height", 100, 80, 140, 50},
        {"left of the frame", -80, 50, -10, 80},
        {"above the frame", 100, -80, 140, -1},
        {"right of the frame", 320, 50, 400, 80},
        {"below the frame", 100, 200, 140, 260},
        {"negative, both edges off", -10, -10, -40, -40},
    };
    for (const SpriteNothing& c : cases) {
        // The sprite has no zero texel, so a stray pixel would be counted. The buffer needs no
        // clearing between cases as long as none of them draws.
        draw_light_sprite(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(drawn(), 0) << c.what;
    }
}

TEST_F(Sprite, ClippedAtTheRightAndBottomEdges) {
    sprite_of_columns();
    draw_light_sprite(300, 190, 400, 260);
    EXPECT_NE(back_buffer[190 * 320 + 319], 0);
    EXPECT_NE(back_buffer[199 * 320 + 319], 0);
    EXPECT_EQ(back_buffer[191 * 320 + 0], 0);  // nothing ran over onto the next row
    // What remains of the rectangle is columns 300 to 319 and rows 190 to 199.
    EXPECT_EQ(drawn(), 20 * 10);
}

TEST_F(Sprite, ClippedAtTheLeftAndTopEdgesTheStartsComeFromTheWholeRectangle) {
    // Rows -10..9 of a 20-row rectangle: the first visible row samples like row 10 of it.
    sprite_of_rows();
    draw_light_sprite(150, -10, 170, 10);
    EXPECT_EQ(back_buffer[0 * 320 + 150], 1 + 34);
    sprite_of_columns();
    std::memset(back_buffer, 0, SCREEN_BYTES);
    draw_light_sprite(-10, 50, 10, 70);
    // Column 0 is pixel 10 of the 20 and takes spec_samples[10] = 34; column 9 is the last pixel
    // and takes 62.
    EXPECT_EQ(back_buffer[50 * 320 + 0], 1 + 34);
    EXPECT_EQ(back_buffer[50 * 320 + 9], 1 + 62);
}

TEST_F(Sprite, FarOffStartsStayInsideTheSprite) {
    // -x0 × 258048 does not fit 32 bits here; the samples are those of the whole rectangle.
    sprite_of_columns();
    draw_light_sprite(-100000, 10, 100, 20);
    for (int x = 0; x < 100; ++x) {
        const int texel = back_buffer[10 * 320 + x];
        // The buffer was cleared to 0 and the sprite holds 1 to 64, so a value in that range means
        // the pixel was drawn with one of the sprite's values.
        ASSERT_GE(texel, 1);
        ASSERT_LE(texel, 64);
    }
    EXPECT_EQ(back_buffer[10 * 320 + 99], 1 + 62);  // sample 100100 of a 258048 / 100100 step
    sprite_of_rows();
    std::memset(back_buffer, 0, SCREEN_BYTES);
    draw_light_sprite(0, -2000000000, 10, 5);
    for (int y = 0; y < 5; ++y) EXPECT_GE(back_buffer[y * 320], 1);
    // The widest rectangle there is: every pixel, one texel.
    std::memset(back_buffer, 0, SCREEN_BYTES);
    // The width and the height are each 4294967295, more than a signed 32-bit difference can hold.
    draw_light_sprite(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(drawn(), SCREEN_BYTES);
}

// ---- The flare picture ---------------------------------------------------------------------

void write_gif(const std::string& path, int width, int height) {
    int error = 0;
    // With false an existing file is overwritten, which the second picture of the test relies on.
    // A failed ASSERT leaves only this function; the test that called it goes on.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i), 0, static_cast<GifByteType>(255 - i)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
    std::vector<GifPixelType> line(width);
    for (int y = 0; y < height; ++y) {
        // Index 0 fills row 0, column 0 and the places where x or y is a multiple of 7; elsewhere
        // x + y is at least 2. So (7, 2) gives 0 and (3, 4) gives 7, and zero texels are tested
        // among others.
        for (int x = 0; x < width; ++x) line[x] = static_cast<GifPixelType>((x * y) % 7 == 0 ? 0 : x + y);
        ASSERT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
    }
    // The library made its own copy of the map for the screen descriptor, so this one is still
    // ours to free.
    GifFreeMapObject(map);
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

TEST(Flare, LoadedFromTheDataDirectoryWhenThere) {
    const std::string dir = make_temp_dir();
    start_test_machine(dir.c_str());
    ::mkdir((dir + "/textures").c_str(), 0755);
    // Filled with 7 so that the zeros expected below can only come from the load.
    std::memset(flare_texture, 7, sizeof flare_texture);
    load_flare_texture();
    for (uint8_t t : flare_texture) ASSERT_EQ(t, 0) << "no picture: the sprite is all zero";

    write_gif(dir + "/textures/flare.gif", 64, 64);
    load_flare_texture();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(flare_texture[y * 64 + x], (x * y) % 7 == 0 ? 0 : x + y) << x << "," << y;

    // The sprite still holds the 64 × 64 picture at this point, so the zeros show that a refused
    // picture clears it rather than leaving the earlier one.
    write_gif(dir + "/textures/flare.gif", 32, 32);
    load_flare_texture();
    for (uint8_t t : flare_texture) ASSERT_EQ(t, 0) << "a picture of another size is not taken";
}

}  // namespace
