// The greetings list and the scaled text line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "animation/greetings.h"
#include "assets/textures.h"
#include "render/frame_buffers.h"

namespace {

// A font whose glyph rows are all set: every character is a solid block.
void solid_font() { std::memset(font_glyphs, 0xFF, sizeof font_glyphs); }

// A font whose row j has only bit 7 - j set: every character is a diagonal.
void diagonal_font() {
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j < 8; ++j) font_glyphs[c * 8 + j] = static_cast<uint8_t>(0x80 >> j);
}

int find_line_of_length(int n) {
    for (int line = 3; line < 46; ++line)
        if (text_length(greetings[line]) == n) return line;
    return -1;
}

struct Box {
    int left = 1000, right = -1, top = 1000, bottom = -1, count = 0;
};

Box drawn_box() {
    Box b;
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x)
            if (back_buffer[y * SCREEN_W + x]) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
    return b;
}

class Greetings : public ::testing::Test {
protected:
    void SetUp() override { std::memset(back_buffer, 0, SCREEN_BYTES); }
};

TEST_F(Greetings, TheTable) {
    EXPECT_STREQ(greetings[0], "GReeTS");
    EXPECT_STREQ(greetings[1], "FLy");
    EXPECT_STREQ(greetings[2], "To");
    for (int line = 3; line < 46; ++line) {
        const int n = text_length(greetings[line]);
        EXPECT_GE(n, 1) << "line " << line;
        // Every name fits the screen at scale 3.
        EXPECT_LE(n, 13) << greetings[line];
        for (int i = 0; i < n; ++i) EXPECT_TRUE(greetings[line][i] >= 0x20 && greetings[line][i] < 0x7F);
    }
    for (int line = 0; line < GREETINGS_LINES; ++line)
        for (int i = text_length(greetings[line]); i < GREETINGS_RECORD; ++i) EXPECT_EQ(greetings[line][i], 0);
    EXPECT_EQ(text_length(greetings[46]), 0);
    EXPECT_EQ(text_length(greetings[47]), 0);
}

TEST_F(Greetings, TextLengthCountsInAByte) {
    static char long_text[300];
    std::memset(long_text, 'x', 299);
    EXPECT_EQ(text_length(long_text), 299 - 256);
    EXPECT_EQ(text_length(""), 0);
}

TEST_F(Greetings, ToAtScaleThreeStartsAtColumn136) {
    solid_font();
    draw_text_line(88, 2, 3, 1);
    Box b = drawn_box();
    EXPECT_EQ(b.left, 136);
    EXPECT_EQ(b.right, 183);
    EXPECT_EQ(b.top, 88);
    EXPECT_EQ(b.bottom, 111);
    EXPECT_EQ(b.count, 48 * 24);
    EXPECT_EQ(back_buffer[88 * 320 + 136], 1);
}

TEST_F(Greetings, EachFontPixelIsAScaleByScaleBlockOverWhatIsThere) {
    diagonal_font();
    std::memset(back_buffer, 9, SCREEN_BYTES);
    draw_text_line(88, 2, 3, 4);
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            bool set = false;
            if (y >= 88 && y < 112 && x >= 136 && x < 184) {
                const int j = y - 88, k = (x - 136) % 24;
                set = k / 3 == j / 3;
            }
            ASSERT_EQ(back_buffer[y * SCREEN_W + x], set ? 4 : 9) << x << "," << y;
        }
}

TEST_F(Greetings, ThirteenCharactersFillColumns4To315) {
    solid_font();
    const int line = find_line_of_length(13);
    ASSERT_GE(line, 0) << "the list has a 13-character name";
    draw_text_line(88, line, 3, 1);
    Box b = drawn_box();
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.right, 315);
}

TEST_F(Greetings, AWiderLineRunsOntoTheNeighbouringRows) {
    // 11 characters at scale 4 are 352 pixels wide and start at column -16: the first 16
    // columns land at the right end of the row above.
    solid_font();
    const int line = find_line_of_length(11);
    ASSERT_GE(line, 0);
    draw_text_line(50, line, 4, 1);
    EXPECT_EQ(back_buffer[49 * 320 + 304], 1);
    EXPECT_EQ(back_buffer[49 * 320 + 303], 0);
    EXPECT_EQ(back_buffer[50 * 320 + 0], 1);
    // Row 50 + 31 is the last glyph row; its spill ends row 81 at column 15 of row 82.
    EXPECT_EQ(back_buffer[82 * 320 + 15], 1);
    EXPECT_EQ(back_buffer[82 * 320 + 16], 0);
}

TEST_F(Greetings, NothingOutsideTheBackBuffer) {
    // At the very top a spilling line would reach before the buffer, at the bottom past it.
    solid_font();
    const int line = find_line_of_length(11);
    ASSERT_GE(line, 0);
    draw_text_line(0, line, 4, 1);
    EXPECT_EQ(back_buffer[0], 1);
    draw_text_line(190, 2, 3, 2);
    EXPECT_EQ(back_buffer[199 * 320 + 136], 2);
    draw_text_line(-1000, 0, 3, 2);
    draw_text_line(100000, 0, 255, 2);
}

TEST_F(Greetings, EmptyAndOutOfRangeLinesDrawNothing) {
    solid_font();
    const int32_t lines[] = {46, 47, 48, 63, 200, -1};
    for (int32_t line : lines) {
        draw_text_line(88, line, 3, 1);
        EXPECT_EQ(drawn_box().count, 0) << "line " << line;
    }
}

}  // namespace
