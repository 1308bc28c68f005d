// The show's 8x8 font (textures/bios.fnt): printable ASCII drawn by hand (font_ascii.cpp); the
// other codes are built here from simple shapes: symbols for 1-31, a triangle for 127, shading,
// quadrant blocks, bars and box-drawing lines for 128-255.
#include <cstdint>
#include <cstdlib>

#include "tools/assets/font_ascii.h"
#include "tools/assets/pictures_art.h"

namespace {

uint8_t font[2048];

void put(int code, int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < 8) font[code * 8 + y] |= static_cast<uint8_t>(0x80 >> x);
}

// Symbols 1-31: discs, rings, diamonds, arrows and triangles of a few sizes.
void build_symbol(int code) {
    int kind = (code - 1) / 6, size = (code - 1) % 6;  // kind 0..5, size 0..5
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int dx2 = 2 * x - 7, dy2 = 2 * y - 7;  // doubled offsets from the cell centre
            int r = 2 + size;                       // doubled radius 2..7
            int d2 = dx2 * dx2 + dy2 * dy2;
            bool ink = false;
            switch (kind) {
                case 0: ink = d2 <= r * r + 1; break;                                      // disc
                case 1: ink = d2 <= r * r + 1 && d2 >= (r - 3) * (r - 3); break;           // ring
                case 2: ink = std::abs(dx2) + std::abs(dy2) <= r + 1; break;                 // diamond
                case 3: ink = size % 2 ? (y >= 3 && y <= 4 && x <= 6) || std::abs(dy2) <= 2 * x - 6
                                       : (x >= 3 && x <= 4 && y <= 6) || std::abs(dx2) <= 2 * y - 6;
                    if (size >= 2) ink = size % 2 ? (y >= 3 && y <= 4 && x >= 1) || std::abs(dy2) <= 8 - 2 * x
                                                  : (x >= 3 && x <= 4 && y >= 1) || std::abs(dx2) <= 8 - 2 * y;
                    if (size >= 4) ink = ink && (x + y) % 2 == 0;
                    break;                                                                   // arrows
                case 4: ink = size % 2 ? std::abs(dy2) <= x * 2 - size / 2 : std::abs(dx2) <= y * 2 - size / 2;
                    break;                                                                   // triangles
                default: ink = ((x ^ y) >> (size % 3)) & 1; break;                            // checks
            }
            if (ink) put(code, x, y);
        }
}

// Box drawing 192-255: bits 0-3 say which arms (up, down, left, right) are present; the style
// (bits 4-5) is single, double, thick or dotted.
void build_box(int code) {
    int arms = code & 15, style = (code >> 4) & 3;
    auto line_h = [&](int x0, int x1) {
        for (int x = x0; x <= x1; ++x) {
            if (style == 3 && (x & 1)) continue;
            if (style == 0 || style == 3) put(code, x, 3);
            if (style == 1) { put(code, x, 2); put(code, x, 5); }
            if (style == 2) { put(code, x, 3); put(code, x, 4); }
        }
    };
    auto line_v = [&](int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            if (style == 3 && (y & 1)) continue;
            if (style == 0 || style == 3) put(code, 3, y);
            if (style == 1) { put(code, 2, y); put(code, 5, y); }
            if (style == 2) { put(code, 3, y); put(code, 4, y); }
        }
    };
    if (arms == 0) {  // no arms: a small square of the style
        line_h(2, 5);
        line_v(2, 5);
        return;
    }
    if (arms & 1) line_v(0, 4);
    if (arms & 2) line_v(3, 7);
    if (arms & 4) line_h(0, 4);
    if (arms & 8) line_h(3, 7);
}

void build_font() {
    for (int c = 1; c < 32; ++c) build_symbol(c);
    for (int c = 32; c < 127; ++c)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 7; ++x)
                if (font_ascii_rows[c - 32][y][x] == '#') put(c, x, y);
    for (int y = 1; y < 7; ++y)  // 127: a hollow triangle
        for (int x = 0; x < 7; ++x)
            if (std::abs(2 * x - 6) <= 2 * y - 1 && (y == 6 || std::abs(2 * x - 6) >= 2 * y - 3)) put(127, x, y);
    for (int c = 128; c < 144; ++c)  // shading: 16 densities of an ordered pattern
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                static const int b4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
                if (b4[y & 3][x & 3] <= c - 128) put(c, x, y);
            }
    for (int c = 144; c < 160; ++c)  // quadrant blocks
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if ((c - 144) >> ((y / 4) * 2 + x / 4) & 1) put(c, x, y);
    for (int c = 160; c < 176; ++c)  // bars from the bottom (1..8 rows) and from the left (1..8 columns)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int n = (c - 160) % 8 + 1;
                if (c < 168 ? y >= 8 - n : x < n) put(c, x, y);
            }
    for (int c = 176; c < 192; ++c)  // frames and diagonals
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int k = c - 176;
                bool ink = k < 4   ? (x == k || y == k || x == 7 - k || y == 7 - k)
                           : k < 8 ? ((x + y + k) % (k - 2) == 0)
                           : k < 12 ? ((x - y + 8 + k) % (k - 6) == 0)
                                    : (x == y || x == 7 - y || (k > 13 && (x == 3 || x == 4)) || (k & 1 && (y == 3 || y == 4)));
                if (ink) put(c, x, y);
            }
    for (int c = 192; c < 256; ++c) build_box(c);
}

}  // namespace

const uint8_t* art_font() {
    static bool built = false;
    if (!built) {
        build_font();
        built = true;
    }
    return font;
}
