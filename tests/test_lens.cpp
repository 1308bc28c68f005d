// The lens window: its source tables, the drawing of the window and the bounds of its position.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/frame_buffers.h"
#include "render/lens.h"
#include "show/timeline.h"
#include "support/plain_effects.h"

namespace {

constexpr int W = 640, H = 480, GUARD = 4096;
constexpr uint8_t GUARD_BYTE = 0xA5;

// A 640x480 screen with guard bytes before and after it; frame_buffer points at its first pixel.
class Lens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) final_picture[y * W + x] = static_cast<uint8_t>((x * 7 + y * 13) % 251);
        build_lens_tables();
    }
    void SetUp() override {
        memory.assign(W * H + 2 * GUARD, GUARD_BYTE);
        frame_buffer = memory.data() + GUARD;
        std::memcpy(frame_buffer, final_picture, W * H);
    }
    void TearDown() override { frame_buffer = nullptr; }
    std::vector<uint8_t> screen() const { return {frame_buffer, frame_buffer + W * H}; }
    bool guards_intact() const {
        for (int i = 0; i < GUARD; ++i)
            if (memory[i] != GUARD_BYTE || memory[GUARD + W * H + i] != GUARD_BYTE) return false;
        return true;
    }
    void draw_at(int32_t x, int32_t y) {
        lens_x = x;
        lens_y = y;
        draw_lens_window();
    }
    std::vector<uint8_t> memory;
};

TEST_F(Lens, WindowPixelsMapTowardTheCentre) {
    struct Case {
        int i, j, sx, sy;
    };
    const Case cases[] = {
        {128, 128, 128, 128},  // the centre maps to itself
        {127, 128, 127, 128},  // 127.98 truncated
        {129, 128, 128, 128},  // 128.02 truncated
        {28, 128, 28, 128},    // on the rim (r = 100): unchanged
        {29, 128, 29, 128},    // r = 99: -99 × sin 89.1° + 128
        {78, 128, 92, 128},    // r = 50: -50 × sin 45° + 128
        {128, 78, 128, 92},    {0, 0, 0, 0}, {255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        const int k = c.j * 256 + c.i;
        EXPECT_EQ(lens_src_x[k], c.sx) << c.i << "," << c.j;
        EXPECT_EQ(lens_src_y[k], c.sy) << c.i << "," << c.j;
    }
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) {
            const int k = j * 256 + i, d = (128 - i) * (128 - i) + (128 - j) * (128 - j);
            if (d >= 100 * 100) {
                ASSERT_EQ(lens_src_x[k], i);
                ASSERT_EQ(lens_src_y[k], j);
            } else {
                ASSERT_GE(std::min(lens_src_x[k], lens_src_y[k]), 29) << i << "," << j;
                ASSERT_LE(std::max(lens_src_x[k], lens_src_y[k]), 226) << i << "," << j;
            }
        }
}

TEST_F(Lens, TablesForThe640WideFrame) {
    EXPECT_EQ(row_offset[0], 0);
    EXPECT_EQ(row_offset[1], 640);
    EXPECT_EQ(row_offset[479], 479 * 640);
    EXPECT_EQ(row_times_256[255], 255 * 256);
}

// The window shows the picture through the lens: unchanged outside the disc, magnified inside,
// and nothing outside the window is touched.
TEST_F(Lens, DrawsTheWindowThroughTheLens) {
    std::memset(frame_buffer, 0, W * H);
    draw_at(100, 50);
    auto screen_at = [&](int x, int y) { return frame_buffer[y * W + x]; };
    auto picture_at = [](int x, int y) { return final_picture[y * W + x]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int i = x - 100, j = y - 50;
            if (i < 0 || i >= 256 || j < 0 || j >= 256) {
                ASSERT_EQ(screen_at(x, y), 0) << x << "," << y;
            } else if ((128 - i) * (128 - i) + (128 - j) * (128 - j) >= 100 * 100) {
                ASSERT_EQ(screen_at(x, y), picture_at(x, y)) << x << "," << y;
            }
        }
    EXPECT_EQ(screen_at(100 + 128, 50 + 128), picture_at(100 + 128, 50 + 128));
    EXPECT_EQ(screen_at(100 + 78, 50 + 128), picture_at(100 + 92, 50 + 128));
    EXPECT_EQ(screen_at(100 + 128, 50 + 78), picture_at(100 + 128, 50 + 92));
    EXPECT_TRUE(guards_intact());
}

TEST_F(Lens, DrawingTwiceIsDrawingOnce) {
    draw_at(200, 100);
    const std::vector<uint8_t> once = screen();
    draw_at(200, 100);
    EXPECT_EQ(screen(), once);
}

// A move of the show's largest step (21 across, 14 down) leaves no trail of the previous disc.
TEST_F(Lens, AMoveWithinTheMarginLeavesNoTrail) {
    draw_at(200, 100);
    draw_at(221, 114);
    const std::vector<uint8_t> moved = screen();
    std::memcpy(frame_buffer, final_picture, W * H);
    draw_at(221, 114);
    EXPECT_EQ(moved, screen());
}

// A position that would put the window past an edge of the frame draws it at the nearest
// position inside; nothing lands outside the 640x480 frame.
TEST_F(Lens, APositionOutsideTheFrameIsClampedToIt) {
    struct Case {
        int32_t x, y, clamped_x, clamped_y;
    };
    const Case cases[] = {{384, 224, 384, 224},         {0, 0, 0, 0},          {385, 225, 384, 224},
                          {-1, -1, 0, 0},               {-50, 100, 0, 100},    {100, 300, 100, 224},
                          {600, 470, 384, 224},         {1000, -1000, 384, 0}, {INT_MIN, INT_MAX, 0, 224},
                          {INT_MAX, INT_MIN, 384, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        std::memset(frame_buffer, 0, W * H);
        draw_at(c.clamped_x, c.clamped_y);
        const std::vector<uint8_t> expected = screen();
        std::memset(frame_buffer, 0, W * H);
        draw_at(c.x, c.y);
        EXPECT_EQ(screen(), expected);
        EXPECT_TRUE(guards_intact());
        EXPECT_EQ(lens_x, c.x);
        EXPECT_EQ(lens_y, c.y);
    }
}

// On random pictures and screens, at random positions (some outside the frame), in every corner
// and along every edge of the frame and at every position of the show's ellipse, the window gives
// the same screen as the plain window, column by column and a pixel at a time.
TEST_F(Lens, SameScreenAsThePlainWindow) {
    std::mt19937 rng(13);
    std::vector<uint8_t> picture(final_picture, final_picture + W * H);
    const int32_t edge_x[] = {-1, 0, 1, 191, 383, 384, 385};
    const int32_t edge_y[] = {-1, 0, 1, 111, 223, 224, 225};
    constexpr int at_edges = 7 * 7;
    for (int round = 0; round < 6; ++round) {
        for (int p = 0; p < W * H; ++p) final_picture[p] = static_cast<uint8_t>(rng());
        std::vector<uint8_t> before(W * H);
        for (uint8_t& b : before) b = static_cast<uint8_t>(rng());
        for (int n = 0; n < at_edges + 60; ++n) {
            const int m = n - at_edges;
            const int32_t x = m < 0 ? edge_x[n % 7]
                              : m < 45 ? static_cast<int32_t>(rng() % 500) - 50
                                       : static_cast<int32_t>(rng() % 385);
            const int32_t y = m < 0 ? edge_y[n / 7]
                              : m < 45 ? static_cast<int32_t>(rng() % 340) - 50
                                       : static_cast<int32_t>(rng() % 225);
            std::memcpy(frame_buffer, before.data(), W * H);
            lens_x = x;
            lens_y = y;
            plain::draw_lens_window();
            const std::vector<uint8_t> expected = screen();
            std::memcpy(frame_buffer, before.data(), W * H);
            draw_at(x, y);
            ASSERT_EQ(screen(), expected) << x << "," << y;
        }
    }
    std::memcpy(frame_buffer, final_picture, W * H);
    for (int32_t angle = 0; angle < 360; angle += 8) {
        const double theta = angle * M_PI / 180.0;
        lens_x = static_cast<int32_t>((150.0 * std::cos(theta) + 320.0) - 128.0);
        lens_y = static_cast<int32_t>((100.0 * std::sin(theta) + 240.0) - 128.0);
        std::vector<uint8_t> oracle_screen = screen();
        std::swap_ranges(oracle_screen.begin(), oracle_screen.end(), frame_buffer);
        plain::draw_lens_window();
        std::swap_ranges(oracle_screen.begin(), oracle_screen.end(), frame_buffer);
        draw_lens_window();
        ASSERT_EQ(screen(), oracle_screen) << angle;
    }
    EXPECT_TRUE(guards_intact());
    std::copy(picture.begin(), picture.end(), final_picture);
}

}  // namespace
