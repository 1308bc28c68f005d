// The 3D scenes on the finer rasters of hires factors 2 and 4: the raster and its tables, the
// filler against its rules worked out pixel by pixel at every size, the face renderer's
// projection, near-plane faces and lights at N×, frames of both default scenes against their
// frames at 1× (the same faces in the same places, in the same order), and the greetings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "animation/greetings.h"
#include "animation/scene_player.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "assets/textures.h"
#include "platform/pc.h"
#include "render/depth_sort.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "render/triangle_filler.h"
#include "show/clock.h"
#include "show/timeline.h"
#include "support/default_data.h"
#include "support/test_machine.h"
#include "support/triangles.h"

namespace {

const int32_t FACTORS[] = {2, 4};

// The machine, once, on the default data set's folder (the scenes' tests load it).
void start_machine() { start_test_machine(default_data_dir().c_str()); }

class Hires : public ::testing::Test {
protected:
    void TearDown() override { set_hires_factor(1); }
};

// ---- The raster ------------------------------------------------------------------------------

TEST_F(Hires, TheFactorAndTheRastersSize) {
    struct Case {
        int32_t n;
        bool taken;
        int32_t width, height;
    };
    const Case cases[] = {{2, true, 640, 400}, {4, true, 1280, 800}, {1, true, 320, 200}, {3, false, 320, 200},
                          {0, false, 320, 200}, {-1, false, 320, 200}, {8, false, 320, 200}};
    for (const Case& c : cases) {
        EXPECT_EQ(set_hires_factor(c.n), c.taken) << c.n;
        EXPECT_EQ(raster_width, c.width) << c.n;
        EXPECT_EQ(raster_height, c.height) << c.n;
        EXPECT_EQ(raster_bytes, c.width * c.height) << c.n;
        EXPECT_EQ(row_offset[raster_height - 1], (raster_height - 1) * raster_width) << c.n;
    }
    set_hires_factor(4);
    EXPECT_EQ(hires_factor, 4);
    EXPECT_EQ(row_offset[799], 799 * 1280);
    EXPECT_EQ(sizeof back_buffer, size_t{RASTER_MAX_BYTES});
    EXPECT_EQ(RASTER_MAX_BYTES, 1280 * 800);
    set_hires_factor(1);
    EXPECT_EQ(row_offset[199], 63680);
}

TEST_F(Hires, ClearingAndPresentingAtFourTimes) {
    start_machine();
    set_hires_factor(4);
    std::memset(back_buffer, 7, sizeof back_buffer);
    clear_back_buffer();
    for (int32_t i = 0; i < raster_bytes; ++i) ASSERT_EQ(back_buffer[i], 0) << i;
    // The 320×200 screen gets each block's top-left pixel (the display is handed the finer frame).
    for (int32_t y = 0; y < raster_height; ++y)
        for (int32_t x = 0; x < raster_width; ++x)
            back_buffer[y * raster_width + x] = static_cast<uint8_t>(x % 4 || y % 4 ? 255 : (x / 4 + y / 4) % 251);
    present_back_buffer();
    const uint8_t* screen = screen_memory();
    for (int32_t y = 0; y < SCREEN_H; ++y)
        for (int32_t x = 0; x < SCREEN_W; ++x) ASSERT_EQ(screen[y * SCREEN_W + x], (x + y) % 251) << x << "," << y;
}

// ---- The filler against its rules, pixel by pixel --------------------------------------------
//
// The rules of fill_textured_triangle written out for one pixel at a time on a raster of any
// size, each value in closed form (an edge's column on row y is its top corner's plus (y - its
// upper row) steps, a pixel's texel its span's left end plus (x - left) steps), with none of the
// filler's clipping, stepping or advancing: where the filler walks an edge or a span wrongly on
// the finer raster, or clips it at the wrong column or row, the two differ.

inline int32_t whole(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }

void fill_by_the_rules(const Corner (&c)[3], const uint8_t* texture, uint8_t* target, int32_t n) {
    const int32_t width = SCREEN_W * n, height = SCREEN_H * n;
    // The block's range: screen values that stand for 16 bits at 320×200, texel values of 16 bits.
    auto screen_fits = [n](int64_t value) { return value / n >= -32768 && value / n <= 32767; };
    auto texel_fits = [](int64_t value) { return value >= -32768 && value <= 32767; };
    for (int a = 0; a < 3; ++a) {
        const Corner &p = c[a], &q = c[(a + 1) % 3];
        if (!screen_fits(p.x) || !screen_fits(p.y) || !texel_fits(p.u) || !texel_fits(p.v)) return;
        if (!screen_fits(int64_t{q.x} - p.x) || !screen_fits(int64_t{q.y} - p.y) ||
            !texel_fits(int64_t{q.u} - p.u) || !texel_fits(int64_t{q.v} - p.v))
            return;
    }
    const int32_t ymin = std::min({c[0].y, c[1].y, c[2].y}), ymax = std::max({c[0].y, c[1].y, c[2].y});
    struct Edge {
        bool active;
        int32_t upper, lower, x;
        int64_t dx;
        uint32_t u, v, du, dv;
    } edges[3] = {};
    const int ends[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        const Corner &a = c[ends[k][0]], &b = c[ends[k][1]];
        const int32_t dy = b.y - a.y;
        Edge& e = edges[k];
        e.active = dy != 0;
        if (!e.active) continue;
        const Corner& top = dy > 0 ? a : b;
        e.upper = std::min(a.y, b.y);
        e.lower = std::max(a.y, b.y);
        e.x = top.x;
        e.dx = int64_t{b.x - a.x} * 65536 / dy;
        e.u = static_cast<uint32_t>(top.u) << 16;
        e.v = static_cast<uint32_t>(top.v) << 16;
        e.du = static_cast<uint32_t>(int64_t{static_cast<int16_t>(b.u - a.u)} * 65536 / dy);
        e.dv = static_cast<uint32_t>(int64_t{static_cast<int16_t>(b.v - a.v)} * 65536 / dy);
    }
    const uint32_t end_mask = n == 1 ? 0xFFFF0000u : 0xFFFFFFFFu;
    for (int32_t y = std::max(ymin, 0); y <= std::min(ymax, height - 1); ++y) {
        int32_t left = width, right = -1;
        uint32_t ul = 0, vl = 0, ur = 0, vr = 0;
        for (const Edge& e : edges) {
            if (!e.active || y < e.upper || y > e.lower) continue;
            const uint32_t k = static_cast<uint32_t>(y - e.upper);
            const int32_t x = static_cast<int32_t>((int64_t{e.x} * 65536 + int64_t{k} * e.dx) >> 16);
            const uint32_t u = (e.u + k * e.du) & end_mask, v = (e.v + k * e.dv) & end_mask;
            if (x < left) left = x, ul = u, vl = v;
            if (x > right) right = x, ur = u, vr = v;
        }
        if (left >= right) continue;
        const int32_t span = right - left;
        const uint32_t du = static_cast<uint32_t>(static_cast<int32_t>(ur - ul) / span);
        const uint32_t dv = static_cast<uint32_t>(static_cast<int32_t>(vr - vl) / span);
        for (int32_t x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
            const uint32_t i = static_cast<uint32_t>(x - left);
            target[int64_t{y} * width + x] = texture[whole(ul + i * du) + SCREEN_W * whole(vl + i * dv)];
        }
    }
}

// Triangles of one kind on the raster of factor n: corners placed as at 320×200, then n times
// further out and moved by up to n - 1 pixels of the finer raster, the kind's own relations
// (a flat top, a sliver one row tall, ...) made on the finer raster. A kind that `draws` must
// draw some pixels; the others none.
struct TriangleKind {
    const char* what;
    bool draws;
    void (*make)(Rng& r, int i, int32_t n, Corner (&c)[3]);
};

void texels(Rng& r, Corner (&c)[3]) {
    for (Corner& k : c) k.u = r(-300, 620), k.v = r(-90, 290);
}
void corners_in(Rng& r, int32_t n, Corner (&c)[3], int32_t x_lo, int32_t x_hi, int32_t y_lo, int32_t y_hi) {
    for (Corner& k : c) k.x = r(x_lo, x_hi) * n + r(0, n - 1), k.y = r(y_lo, y_hi) * n + r(0, n - 1);
    texels(r, c);
}

const TriangleKind kinds[] = {
    {"small, inside the frame", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) {
         const int32_t x = r(0, 300), y = r(0, 180);
         corners_in(r, n, c, x, x + r(0, 19), y, y + r(0, 19));
     }},
    {"any size, inside the frame", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, 0, 319, 0, 199); }},
    {"on the frame's edges", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) {
         const int32_t w = SCREEN_W * n, h = SCREEN_H * n;
         for (Corner& k : c) {
             const int32_t edge_x[3] = {0, w - 1, w}, edge_y[3] = {0, h - 1, h};
             k.x = r(0, 1) ? edge_x[r(0, 2)] : r(0, w - 1);
             k.y = r(0, 1) ? edge_y[r(0, 2)] : r(0, h - 1);
         }
         texels(r, c);
     }},
    {"across the left side", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, -200, 100, -20, 220); }},
    {"across the right side", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, 220, 520, -20, 220); }},
    {"across the top", true, [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, -20, 340, -150, 60); }},
    {"across the bottom", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, -20, 340, 140, 350); }},
    {"larger than the frame", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, -2000, 2300, -2000, 2200); }},
    {"huge, to the ends of 16 bits at 320x200", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, -16384, 16383, -16384, 16383); }},
    {"beyond 16 bits at 320x200, most refused", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) { corners_in(r, n, c, -40000, 40000, -300, 500); }},
    {"degenerate: all corners on one row or one column, or two corners the same", false,
     [](Rng& r, int i, int32_t n, Corner (&c)[3]) {
         corners_in(r, n, c, -40, 360, -40, 240);
         if (i % 3 == 0) c[1].y = c[2].y = c[0].y;
         if (i % 3 == 1) c[1].x = c[2].x = c[0].x;
         if (i % 3 == 2) c[1].x = c[0].x, c[1].y = c[0].y;
     }},
    {"flat top or flat bottom", true,
     [](Rng& r, int i, int32_t n, Corner (&c)[3]) {
         corners_in(r, n, c, -60, 380, -40, 240);
         c[i % 3].y = c[(i + 1) % 3].y;
     }},
    {"thin: slivers one row tall or a few columns wide", true,
     [](Rng& r, int i, int32_t n, Corner (&c)[3]) {
         corners_in(r, n, c, -60, 380, -5, 205);
         if (i % 2) {
             for (Corner& k : c) k.y = c[0].y + r(0, 1);
         } else {
             for (Corner& k : c) k.x = c[0].x + r(0, 2);
         }
     }},
    {"texels far apart", true,
     [](Rng& r, int, int32_t n, Corner (&c)[3]) {
         corners_in(r, n, c, -40, 360, -40, 240);
         for (Corner& k : c) k.u = r(-16000, 16000), k.v = r(-70, 270);
     }},
    {"texel columns 32768 apart", true,
     [](Rng& r, int i, int32_t n, Corner (&c)[3]) {
         corners_in(r, n, c, -40, 360, -40, 240);
         c[0].u = 32767;
         c[1].u = -1;
         c[2].u = i % 2 ? r(-1, 32767) : (r(0, 1) ? 32767 : -1);
         for (Corner& k : c) k.v = r(-20, 90);
     }},
};

constexpr uint8_t GUARD = 0xEE;
uint8_t drawn_frames[2][3 * RASTER_MAX_BYTES];  // the filler's and the rules', guards on either side
uint8_t pages[3 * SCREEN_BYTES];                // the page in the middle

TEST_F(Hires, TheFillerDrawsItsRulesAtEveryFactor) {
    Rng fill{7};
    for (uint8_t& b : pages) b = static_cast<uint8_t>(fill(1, 255));
    const uint8_t* const page = pages + SCREEN_BYTES;
    for (const int32_t n : {1, 2, 4}) {
        set_hires_factor(n);
        for (auto& f : drawn_frames) std::memset(f, GUARD, sizeof f);
        uint8_t* const by_filler = drawn_frames[0] + RASTER_MAX_BYTES;
        uint8_t* const by_rules = drawn_frames[1] + RASTER_MAX_BYTES;
        raster_target = by_filler;
        for (const TriangleKind& kind : kinds) {
            Rng r{static_cast<uint32_t>(std::strlen(kind.what)) * 7919u + static_cast<uint32_t>(n)};
            int64_t drawn = 0;
            for (int i = 0; i < 1500; ++i) {
                Corner c[3];
                kind.make(r, i, n, c);
                raster_tri = {c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, page,
                              c[0].u, c[0].v, c[1].u, c[1].v, c[2].u, c[2].v};
                find_raster_spans();
                for (int32_t s = 0; s < raster_span_count; ++s) drawn += raster_spans[s].count;
                fill_textured_triangle();
                fill_by_the_rules(c, page, by_rules, n);
            }
            EXPECT_EQ(drawn > 0, kind.draws) << kind.what << " at " << n << "x: " << drawn << " pixels drawn";
            const uint8_t *a = drawn_frames[0], *b = drawn_frames[1];
            const size_t size = sizeof drawn_frames[0];
            const size_t at = std::mismatch(a, a + size, b).first - a;
            if (at != size) {
                const int64_t i = static_cast<int64_t>(at) - RASTER_MAX_BYTES;
                ADD_FAILURE() << kind.what << " at " << n << "x: first differs at offset " << i << " (column "
                              << (i % raster_width) << ", row " << (i / raster_width) << "): filler " << int(a[at])
                              << ", rules " << int(b[at]);
                break;
            }
        }
    }
    raster_target = back_buffer;
}

// A triangle with corners 20000 columns out at 320×200 is within the filler's 16 bits there, and
// 80000 columns out at 4× within them at that scale: it is drawn at both, the same triangle.
TEST_F(Hires, CoordinatesBeyond16BitsOnTheFinerRasterStandForThoseAt320x200) {
    static uint8_t at_one[SCREEN_BYTES];
    const uint8_t* const page = pages + SCREEN_BYTES;
    for (int i = 0; i < 3 * SCREEN_BYTES; ++i) pages[i] = static_cast<uint8_t>(1 + i % 251);
    struct Case {
        const char* what;
        Corner a, b, c;
        bool drawn;
    };
    const Case cases[] = {
        {"20000 columns to the right", {-100, 10, 0, 0}, {20000, 100, 319, 0}, {100, 190, 0, 199}, true},
        {"32767 rows down", {10, 0, 0, 0}, {300, 20, 319, 0}, {100, 32767, 0, 199}, true},
        {"-32567 columns to the left, 32566 apart", {-32567, 10, 0, 0}, {-1, 100, 319, 0}, {200, 190, 0, 199}, true},
        {"32768 columns to the right", {-100, 10, 0, 0}, {32768, 100, 319, 0}, {100, 190, 0, 199}, false},
        {"corners 32768 rows apart", {10, -20000, 0, 0}, {300, 12768, 319, 0}, {100, 150, 0, 199}, false},
    };
    for (const Case& k : cases) {
        set_hires_factor(1);
        raster_target = at_one;
        std::memset(at_one, 0, sizeof at_one);
        raster_tri = {k.a.x, k.a.y, k.b.x, k.b.y, k.c.x, k.c.y, page, k.a.u, k.a.v, k.b.u, k.b.v, k.c.u, k.c.v};
        fill_textured_triangle();
        int ones = 0;
        for (uint8_t p : at_one) ones += p != 0;
        EXPECT_EQ(ones > 0, k.drawn) << k.what << " at 1x";
        set_hires_factor(4);
        raster_target = back_buffer;
        clear_back_buffer();
        raster_tri = {4 * k.a.x, 4 * k.a.y, 4 * k.b.x, 4 * k.b.y, 4 * k.c.x, 4 * k.c.y, page,
                      k.a.u,     k.a.v,     k.b.u,     k.b.v,     k.c.u,     k.c.v};
        fill_textured_triangle();
        // Where 1× drew, 4× drew (all but the blocks on the triangle's edges).
        int covered = 0, blocks = 0;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const bool here = back_buffer[(4 * y + 2) * 1280 + 4 * x + 2] != 0;
                covered += here && at_one[y * SCREEN_W + x] != 0;
                blocks += here;
            }
        if (!k.drawn) {
            EXPECT_EQ(blocks, 0) << k.what << " at 4x";
            continue;
        }
        EXPECT_GE(covered, ones * 95 / 100) << k.what;
        EXPECT_LE(blocks, ones * 105 / 100 + 400) << k.what;
    }
    raster_target = back_buffer;
}

// ---- The face renderer at N× -------------------------------------------------------------------

class HiresRenderer : public Hires {
protected:
    void SetUp() override {
        set_hires_factor(1);
        init_buffers();
        raster_target = back_buffer;
        proj_cx = SCREEN_CX;
        proj_cy = SCREEN_CY;
        near_plane = 60.0f;
        light_size = 10000;
        scene_number = 2;
        for (int i = 0; i < SCREEN_BYTES; ++i) picture_page_ptr[0][i] = static_cast<uint8_t>(1 + (i % 320 + i / 320) % 200);
        std::memset(picture_page_ptr[1], 0, SCREEN_BYTES);
        total_faces = 1;
        last_face = 0;
        draw_order[0] = 0;
        std::memset(&raster_tri, 0, sizeof raster_tri);
    }
    // The frame of the face (or light) as it stands, drawn at factor n.
    static std::vector<uint8_t> draw_at(int32_t n) {
        set_hires_factor(n);
        clear_back_buffer();
        render_faces();
        return {back_buffer, back_buffer + raster_bytes};
    }
};

TEST_F(HiresRenderer, TheProjectionAndTheClippedCornersAreNTimesOut) {
    // Faces whose corners project to whole pixels at 1×, so that at N× they land on N times those
    // pixels: in front; one corner behind (two triangles, the block keeping the second); two behind.
    struct Case {
        const char* what;
        ViewCorner a, b, c;
        BlockCorners at_one;
    };
    const Case cases[] = {
        {"in front", {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200},
         {150, 95, 0, 0, 170, 95, 320, 0, 160, 110, 160, 200}},
        {"one corner behind", {0, 0, 61, 0, 0}, {600, 0, 59, 100, 0}, {0, 620, 62, 0, 100},
         {165, 100, 50, 0, 166, 103, 66, 33, 160, 110, 0, 100}},
        {"two corners behind", {-300, 0, 59, 0, 0}, {300, 0, 61, 100, 0}, {0, -580, 58, 0, 100},
         {160, 100, 50, 0, 163, 96, 66, 33, 164, 100, 100, 0}},
    };
    for (const Case& c : cases) {
        set_face(0, c.a, c.b, c.c);
        draw_at(1);
        EXPECT_EQ(block_corners(), c.at_one) << c.what;
        for (const int32_t n : FACTORS) {
            draw_at(n);
            const BlockCorners b = block_corners();
            // Screen corners within N - 1 pixels of N times those at 1× (the truncation on the finer
            // raster), texel corners those of 1×.
            const int32_t at_n[6] = {b.x0, b.y0, b.x1, b.y1, b.x2, b.y2};
            const int32_t at_1[6] = {c.at_one.x0, c.at_one.y0, c.at_one.x1, c.at_one.y1, c.at_one.x2, c.at_one.y2};
            for (int k = 0; k < 6; ++k) {
                EXPECT_GE(at_n[k], n * at_1[k]) << c.what << " at " << n << "x: " << b;
                EXPECT_LT(at_n[k], n * at_1[k] + n) << c.what << " at " << n << "x: " << b;
            }
            EXPECT_EQ(b.u0, c.at_one.u0) << c.what;
            EXPECT_EQ(b.v1, c.at_one.v1) << c.what;
            EXPECT_EQ(b.u2, c.at_one.u2) << c.what;
        }
    }
    // In front, on whole pixels: exactly N times.
    set_face(0, {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200});
    draw_at(4);
    EXPECT_EQ(block_corners(), (BlockCorners{600, 380, 0, 0, 680, 380, 320, 0, 640, 440, 160, 200}));
}

TEST_F(HiresRenderer, ViewCoordinatesAreTruncatedAfterTheScaling) {
    // x = 0.75 view units at depth 1: truncated first it would be column 160 × N + 0; scaled
    // first it is 160 × N + trunc(0.75 N): 321 at 2×, 643 at 4×.
    near_plane = 0.5f;
    set_face(0, {0.75f, 0, 1, 0, 0}, {0.75f, 5, 1, 0, 0}, {-3, 5, 1, 0, 0});
    draw_at(2);
    EXPECT_EQ(block_corners().x0, 321);
    draw_at(4);
    EXPECT_EQ(block_corners().x0, 643);
}

// A face reaching through the near plane far to one side: its corner on the plane projects
// 22000 columns out at 1× and 88000 at 4×, beyond the filler's 16 bits there but within them at
// 320×200's scale. At 4× it is drawn as at 1×, no triangle more, none missing, none wild.
TEST_F(HiresRenderer, ANearPlaneFaceAtFourTimesIsTheFaceAtOne) {
    struct Case {
        const char* what;
        ViewCorner a, b, c;
    };
    const Case cases[] = {
        {"one corner behind, far right", {8.0e6f, 0, 50, 319, 0}, {-600, -310, 62, 0, 0}, {0, 620, 62, 160, 199}},
        {"one corner behind, far left and down", {-8.0e6f, 3.0e6f, 50, 0, 0}, {600, -310, 62, 319, 0},
         {-300, 620, 70, 160, 199}},
        {"two corners behind, far apart", {-3.0e6f, -1.0e6f, 40, 0, 0}, {3.0e6f, 2.0e6f, 45, 319, 0},
         {100, 600, 65, 160, 199}},
    };
    for (const Case& c : cases) {
        set_face(0, c.a, c.b, c.c);
        const std::vector<uint8_t> one = draw_at(1);
        int drawn_one = 0;
        for (uint8_t p : one) drawn_one += p != 0;
        ASSERT_GT(drawn_one, 300) << c.what << ": the face is drawn at 1x";
        const std::vector<uint8_t> four = draw_at(4);
        // Every 4×4 block against its pixel at 1×: drawn where it was drawn, the same texel
        // region; a few differ along the edges.
        int differ = 0, drawn_four = 0;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const uint8_t p = four[(4 * y + 1) * 1280 + 4 * x + 1];
                drawn_four += p != 0;
                differ += (p != 0) != (one[y * SCREEN_W + x] != 0);
            }
        EXPECT_GT(drawn_four, drawn_one * 97 / 100) << c.what;
        EXPECT_LT(differ, drawn_one / 50 + 2 * (SCREEN_W + SCREEN_H)) << c.what;
    }
}

TEST_F(HiresRenderer, LightsScaleWithTheFrame) {
    std::memset(flare_texture, 5, sizeof flare_texture);
    scene_faces[0] = {{0, 0, 0}, FACE_LIGHT, 0};
    struct Case {
        Vec3 at;
        int32_t size;
        int32_t left, top, right, bottom;  // the rectangle at 1×, ends excluded
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1000.0f}, 10000, 150, 90, 170, 110},
        {{-50000.0f, 25000.0f, 500.0f}, 11600, 36, 126, 83, 173},
    };
    for (const Case& c : cases) {
        view_vertices[0] = c.at;
        light_size = c.size;
        for (const int32_t n : {1, 2, 4}) {
            const std::vector<uint8_t> frame = draw_at(n);
            int left = raster_width, right = -1, top = raster_height, bottom = -1, count = 0;
            for (int32_t y = 0; y < raster_height; ++y)
                for (int32_t x = 0; x < raster_width; ++x)
                    if (frame[y * raster_width + x]) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y), ++count;
                    }
            // (x ∓ s) N / z + N cx: N times the 1× ends, as truncated on the finer raster.
            EXPECT_NEAR(left, n * c.left, n - 1) << n;
            EXPECT_NEAR(top, n * c.top, n - 1) << n;
            EXPECT_NEAR(right + 1, n * c.right, n - 1) << n;
            EXPECT_NEAR(bottom + 1, n * c.bottom, n - 1) << n;
            EXPECT_EQ(count, (right - left + 1) * (bottom - top + 1)) << n;
        }
    }
}

// ---- Frames of the default scenes at N× against their frames at 1× -----------------------------
//
// One frame of each scene is drawn at each factor twice over: with every page replaced by a page
// of 8×8-texel cells, each of its own value, so that every pixel tells which cell of the page it
// shows (the scenes' own pages are noise at the texel's scale, where a shift by a fraction of a
// texel changes most pixels); and face by face with each face's pages replaced by a page of its
// own number, so that every pixel tells which face drew it last. Reduced to 320×200 (the value
// most of each N×N block holds, or its top-left pixel's where none holds more than half), the
// frame at N× must be the frame at 1× but along the faces' and the cells' edges, where every value
// at 1× must lie within one pixel of the finer raster of its block; every face that shows at 1×
// must show at N×, about N² times as large.

// A page of one value, as far as any texel coordinate of a scene (0..320, 0..200) reaches.
constexpr int ID_PAGE = SCREEN_BYTES + 2 * SCREEN_W;
uint8_t id_pages[256][ID_PAGE];
uint8_t cell_page[ID_PAGE];

// A face's number in two bytes, neither of them 0 (the cleared colour, and the sprite's clear).
uint8_t id_low(int32_t f) { return static_cast<uint8_t>(1 + f % 255); }
uint8_t id_high(int32_t f) { return static_cast<uint8_t>(1 + f / 255); }

struct SceneFrames {
    std::vector<uint8_t> cells;  // per pixel the cell of the page it shows
    std::vector<int32_t> faces;  // per pixel the face that drew it last, -1 for none
};

// The frame of the view as it stands, drawn at factor n, in both forms.
SceneFrames draw_scene_frame(int32_t n) {
    SceneFrames out;
    set_hires_factor(n);
    uint8_t* pages_before[PICTURE_PAGES];
    std::copy(picture_page_ptr, picture_page_ptr + PICTURE_PAGES, pages_before);
    for (uint8_t*& p : picture_page_ptr) p = cell_page;
    clear_back_buffer();
    render_faces();
    out.cells.assign(back_buffer, back_buffer + raster_bytes);

    // Face by face, far to near, each through a list of its own; the pages and the sprite
    // replaced by the face's byte, the sprite keeping its clear texels.
    const std::vector<uint16_t> order(draw_order, draw_order + last_face + 1);
    const uint16_t last = last_face;
    uint8_t flare_before[sizeof flare_texture];
    std::memcpy(flare_before, flare_texture, sizeof flare_texture);
    std::vector<uint8_t> low;
    for (int pass = 0; pass < 2; ++pass) {
        clear_back_buffer();
        for (int32_t i = last; i >= 0; --i) {
            const int32_t f = order[i];
            const uint8_t id = pass == 0 ? id_low(f) : id_high(f);
            for (uint8_t*& p : picture_page_ptr) p = id_pages[id];
            for (size_t t = 0; t < sizeof flare_texture; ++t) flare_texture[t] = flare_before[t] ? id : 0;
            draw_order[0] = static_cast<uint16_t>(f);
            last_face = 0;
            render_faces();
        }
        if (pass == 0) low.assign(back_buffer, back_buffer + raster_bytes);
    }
    out.faces.resize(raster_bytes);
    for (int32_t i = 0; i < raster_bytes; ++i)
        out.faces[i] = low[i] ? (back_buffer[i] - 1) * 255 + (low[i] - 1) : -1;
    std::copy(order.begin(), order.end(), draw_order);
    last_face = last;
    std::copy(pages_before, pages_before + PICTURE_PAGES, picture_page_ptr);
    std::memcpy(flare_texture, flare_before, sizeof flare_texture);
    return out;
}

// The value of the N×N block of (x, y) that most of its pixels hold; its top-left pixel's where none
// has more than half.
template <typename T>
T block_value(const std::vector<T>& frame, int32_t n, int32_t x, int32_t y) {
    std::map<T, int> counts;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) ++counts[frame[(y * n + j) * SCREEN_W * n + x * n + i]];
    for (const auto& [value, count] : counts)
        if (2 * count > n * n) return value;
    return frame[y * n * SCREEN_W * n + x * n];
}

// `value` lies in the N×N block of (x, y) or within one pixel of the finer raster around it.
template <typename T>
bool near_block(const std::vector<T>& frame, int32_t n, int32_t x, int32_t y, T value) {
    const int32_t w = SCREEN_W * n, h = SCREEN_H * n;
    for (int32_t j = std::max(0, y * n - 1); j <= std::min(h - 1, y * n + n); ++j)
        for (int32_t i = std::max(0, x * n - 1); i <= std::min(w - 1, x * n + n); ++i)
            if (frame[j * w + i] == value) return true;
    return false;
}

// How the frame at N× compares with the frame at 1×.
struct Comparison {
    int differ = 0;    // pixels whose block at N× holds another value
    int far_off = 0;   // pixels whose value is not within one pixel of their block at N×
};

template <typename T>
Comparison compare(const std::vector<T>& one, const std::vector<T>& finer, int32_t n) {
    Comparison c;
    for (int32_t y = 0; y < SCREEN_H; ++y)
        for (int32_t x = 0; x < SCREEN_W; ++x) {
            const T want = one[y * SCREEN_W + x];
            c.differ += block_value(finer, n, x, y) != want;
            c.far_off += !near_block(finer, n, x, y, want);
        }
    return c;
}

class HiresScenes : public Hires {
protected:
    static void SetUpTestSuite() {
        for (int v = 0; v < 256; ++v) std::memset(id_pages[v], v, ID_PAGE);
        for (int i = 0; i < ID_PAGE; ++i) {
            const int u = i % SCREEN_W, v = i / SCREEN_W;
            cell_page[i] = static_cast<uint8_t>(1 + (u / 8 + 40 * (v / 8)) % 255);
        }
    }
    // Scene `number` of the default data set, as the show loads it, at animation frame `frame`
    // (the keys caught up one file frame at a time), up to the depth scaling.
    static bool view_of(int number, float frame) {
        if (!have_default_data()) return false;
        start_machine();
        static bool ready = false;
        if (!ready) {
            ready = true;
            build_sine_tables();
            init_buffers();
        }
        set_hires_factor(1);
        raster_target = back_buffer;
        proj_cx = SCREEN_CX;
        proj_cy = SCREEN_CY;
        ticks_per_second = 100;
        const ShowScene& scene = show_scenes[number - 1];
        load_scene_pages(number);
        scene_number = static_cast<uint8_t>(number);
        load_scene(scene.file);
        prepare_scene();
        near_plane = scene.near_plane;
        depth_scale = scene.depth_scale;
        scene_length_factor = scene.length_factor;
        set_up_scene();
        for (int32_t f = first_frame; static_cast<float>(f) < frame; ++f) {
            scene_frame = static_cast<float>(f);
            update_animation();
        }
        scene_frame = frame;
        update_animation();
        transform_scene();
        compute_depth_keys();
        scale_view_depth();
        return true;
    }
};

TEST_F(HiresScenes, FramesOfBothScenesAreTheirFramesAtOneDrawnFiner) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    struct Moment {
        int scene;
        float frame;
    };
    const Moment moments[] = {{1, 200.0f}, {1, 1100.0f}, {2, 200.0f}, {2, 1300.0f}};
    for (const Moment& m : moments) {
        ASSERT_TRUE(view_of(m.scene, m.frame));
        const SceneFrames one = draw_scene_frame(1);
        std::map<int32_t, int> shown_one;
        for (int32_t f : one.faces) ++shown_one[f];
        ASSERT_GT(shown_one.size(), 100u) << "scene " << m.scene << " frame " << m.frame;
        for (const int32_t n : FACTORS) {
            const SceneFrames finer = draw_scene_frame(n);
            const std::string at = "scene " + std::to_string(m.scene) + ", frame " + std::to_string(int(m.frame)) +
                                   ", at " + std::to_string(n) + "x";
            // Which face shows, and which cell of its page.
            const Comparison faces = compare(one.faces, finer.faces, n);
            const Comparison cells = compare(one.cells, finer.cells, n);
            EXPECT_LT(faces.differ, SCREEN_BYTES * 12 / 100) << at;
            EXPECT_LT(faces.far_off, SCREEN_BYTES * 15 / 1000) << at;
            EXPECT_LT(cells.differ, SCREEN_BYTES * 30 / 100) << at;
            EXPECT_LT(cells.far_off, SCREEN_BYTES * 4 / 100) << at;
            // Every face that shows at 1× shows at N×, about N² times as large; a face that shows
            // only at N× (a sliver that the finer raster reveals) is small.
            std::map<int32_t, int> shown_n;
            for (int32_t f : finer.faces) ++shown_n[f];
            for (const auto& [f, pixels] : shown_one) {
                if (f < 0 || pixels < 16) continue;
                const int there = shown_n.count(f) ? shown_n[f] : 0;
                EXPECT_GT(there, 0) << at << ": face " << f << " (" << pixels << " pixels at 1x) is missing";
                if (pixels >= 100) {
                    EXPECT_GT(there, pixels * n * n / 2) << at << ": face " << f;
                    EXPECT_LT(there, pixels * n * n * 3 / 2) << at << ": face " << f;
                }
            }
            for (const auto& [f, pixels] : shown_n) {
                if (f >= 0 && !shown_one.count(f)) {
                    EXPECT_LT(pixels, 16 * n * n) << at << ": face " << f;
                }
            }
        }
    }
}

// ---- The greetings at N× ---------------------------------------------------------------------

class HiresGreetings : public Hires {
protected:
    void SetUp() override { std::memset(back_buffer, 0, sizeof back_buffer); }
    static int find_line_of_length(int n) {
        for (int line = 3; line < 46; ++line)
            if (text_length(greetings[line]) == n) return line;
        return -1;
    }
    // The cell of character i of a line drawn at (y, scale): its pixels, row by row.
    static std::vector<uint8_t> cell(int32_t y, int32_t line, int32_t scale, int32_t i) {
        const int32_t size = 8 * scale * hires_factor, n = text_length(greetings[line]);
        const int32_t x0 = SCREEN_CX * hires_factor - n * size / 2 + i * size;
        std::vector<uint8_t> out;
        for (int32_t j = 0; j < size; ++j)
            for (int32_t k = 0; k < size; ++k) out.push_back(back_buffer[(y * hires_factor + j) * raster_width + x0 + k]);
        return out;
    }
};

TEST_F(HiresGreetings, TheLineIsWhereItIsAt320x200NTimesLarger) {
    std::memset(font_glyphs, 0xFF, sizeof font_glyphs);
    for (const int32_t n : FACTORS) {
        set_hires_factor(n);
        clear_back_buffer();
        draw_text_line(88, 2, 3, 1);  // "To", a solid block
        int left = raster_width, right = -1, top = raster_height, bottom = -1, count = 0;
        for (int32_t y = 0; y < raster_height; ++y)
            for (int32_t x = 0; x < raster_width; ++x)
                if (back_buffer[y * raster_width + x]) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y), ++count;
                }
        EXPECT_EQ(left, 136 * n);
        EXPECT_EQ(right, 184 * n - 1);
        EXPECT_EQ(top, 88 * n);
        EXPECT_EQ(bottom, 112 * n - 1);
        // The block with its four outer corners rounded off to the diagonals through the middles
        // of the corner pixels' sides: triangles of 1 + 2 + ... + 3n/2 pixels.
        const int corner = (3 * n / 2) * (3 * n / 2 + 1) / 2;
        EXPECT_EQ(count, 48 * 24 * n * n - 4 * corner) << n;
    }
}

TEST_F(HiresGreetings, EveryFontPixelKeepsItsMiddleAndTheShapesKeepTheirSymmetries) {
    // Random glyphs, their mirror images and their transposes, each drawn as the first
    // character of a line.
    Rng r{2026};
    for (const int32_t n : FACTORS) {
        set_hires_factor(n);
        for (int trial = 0; trial < 40; ++trial) {
            uint8_t glyph[8], mirror[8], transpose[8] = {};
            for (int j = 0; j < 8; ++j) glyph[j] = static_cast<uint8_t>(r(0, 255));
            for (int j = 0; j < 8; ++j) {
                mirror[j] = 0;
                for (int b = 0; b < 8; ++b) {
                    if (glyph[j] >> b & 1) mirror[j] |= static_cast<uint8_t>(0x80 >> b);
                    if (glyph[j] >> (7 - b) & 1) transpose[b] |= static_cast<uint8_t>(0x80 >> j);
                }
            }
            // The heading word "To" (line 2) with the glyph in its first character and its second
            // blank.
            const uint8_t first = static_cast<uint8_t>(greetings[2][0]), second = static_cast<uint8_t>(greetings[2][1]);
            std::memset(font_glyphs + second * 8, 0, 8);
            auto cell_of = [&](const uint8_t* g) {
                std::memcpy(font_glyphs + first * 8, g, 8);
                clear_back_buffer();
                draw_text_line(88, 2, 3, 1);
                return cell(88, 2, 3, 0);
            };
            const std::vector<uint8_t> a = cell_of(glyph), b = cell_of(mirror), c = cell_of(transpose);
            const int32_t size = 24 * n, block = 3 * n;
            for (int32_t j = 0; j < size; ++j)
                for (int32_t k = 0; k < size; ++k) {
                    ASSERT_EQ(b[j * size + k], a[j * size + size - 1 - k]) << "mirrored, " << n << "x";
                    ASSERT_EQ(c[j * size + k], a[k * size + j]) << "transposed, " << n << "x";
                }
            for (int32_t fy = 0; fy < 8; ++fy)
                for (int32_t fx = 0; fx < 8; ++fx) {
                    const int set = glyph[fy] >> (7 - fx) & 1;
                    const int32_t mid = (fy * block + block / 2) * size + fx * block + block / 2;
                    ASSERT_EQ(a[mid] != 0, set != 0) << "font pixel " << fx << "," << fy << " at " << n << "x";
                }
        }
    }
}

TEST_F(HiresGreetings, StepsBecomeSlopesAndLonePixelsStaySquare) {
    for (const int32_t n : FACTORS) {
        set_hires_factor(n);
        const uint8_t first = static_cast<uint8_t>(greetings[2][0]), second = static_cast<uint8_t>(greetings[2][1]);
        std::memset(font_glyphs + second * 8, 0, 8);
        const int32_t size = 24 * n, block = 3 * n;
        // A lone pixel: its whole block, nothing else.
        const uint8_t lone[8] = {0, 0, 0, 0x10, 0, 0, 0, 0};
        std::memcpy(font_glyphs + first * 8, lone, 8);
        clear_back_buffer();
        draw_text_line(88, 2, 3, 1);
        std::vector<uint8_t> a = cell(88, 2, 3, 0);
        for (int32_t j = 0; j < size; ++j)
            for (int32_t k = 0; k < size; ++k)
                ASSERT_EQ(a[j * size + k] != 0, j / block == 3 && k / block == 3) << k << "," << j << " at " << n;
        // A diagonal step of two pixels: the two clear pixels beside it fill their corners
        // towards it, so that each row of the step is a run of pixels with no gap, sloping by
        // one pixel a row.
        const uint8_t step[8] = {0, 0, 0, 0x10, 0x08, 0, 0, 0};
        std::memcpy(font_glyphs + first * 8, step, 8);
        clear_back_buffer();
        draw_text_line(88, 2, 3, 1);
        a = cell(88, 2, 3, 0);
        int extra = 0;
        for (int32_t j = 3 * block; j < 5 * block; ++j) {
            int32_t first_x = -1, last_x = -1;
            for (int32_t k = 0; k < size; ++k)
                if (a[j * size + k]) {
                    if (first_x < 0) first_x = k;
                    last_x = k;
                }
            for (int32_t k = first_x; k <= last_x; ++k) ASSERT_NE(a[j * size + k], 0) << "a gap in row " << j;
            extra += last_x - first_x + 1 - block;
        }
        // Two triangles of 1 + 2 + ... + 3n/2 pixels.
        const int corner = (3 * n / 2) * (3 * n / 2 + 1) / 2;
        EXPECT_EQ(extra, 2 * corner) << n;
    }
}

TEST_F(HiresGreetings, AWiderLineRunsOntoTheNeighbouringRowsOfTheRaster) {
    // 11 characters at scale 4 are 352 × N pixels wide and start at column -16 N.
    std::memset(font_glyphs, 0xFF, sizeof font_glyphs);
    const int line = find_line_of_length(11);
    ASSERT_GE(line, 0);
    for (const int32_t n : FACTORS) {
        set_hires_factor(n);
        clear_back_buffer();
        draw_text_line(50, line, 4, 1);
        const int32_t w = raster_width, top = 50 * n, bottom = top + 32 * n;
        // The first row's first 16 N columns land at the end of the row above, but for its
        // rounded corner (2 N pixels in that row); the last row's last 16 N at the start of the row
        // below.
        EXPECT_EQ(back_buffer[(top - 1) * w + w - 16 * n - 1], 0) << n;
        EXPECT_EQ(back_buffer[(top - 1) * w + w - 16 * n + 2 * n - 1], 0) << n;
        EXPECT_EQ(back_buffer[(top - 1) * w + w - 16 * n + 2 * n], 1) << n;
        EXPECT_EQ(back_buffer[(top - 1) * w + w - 1], 1) << n;
        EXPECT_EQ(back_buffer[top * w + 0], 1) << n;
        EXPECT_EQ(back_buffer[bottom * w + 14 * n - 1], 1) << n;
        EXPECT_EQ(back_buffer[bottom * w + 14 * n], 0) << n;
        EXPECT_EQ(back_buffer[(bottom + 1) * w], 0) << n;
        // Nothing lands outside the raster: a line at the very top and bottom, and far beyond.
        clear_back_buffer();
        draw_text_line(0, line, 4, 1);
        draw_text_line(190, 2, 3, 2);
        draw_text_line(-1000, 0, 3, 2);
        draw_text_line(100000, 0, 255, 2);
        EXPECT_EQ(back_buffer[190 * n * w + 160 * n], 2) << n;
    }
}

}  // namespace
