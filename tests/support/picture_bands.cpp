/*
 * Draws a striped pattern and measures, from a scaled copy of it, how much room each source line
 * got. find_pattern gives the rectangle, pattern_bands samples one line of pixels through its
 * middle, and walk_bands turns those red and green shares into bands. The walk refuses to step
 * back, so the shares must come in picture order.
 */
#include "support/picture_bands.h"

#include <algorithm>
#include <cmath>

std::vector<uint8_t> band_pattern(int width, int height, Lines lines) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int line = lines == Lines::ROWS ? y : x;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = line % 2 ? 255 : 0;
            p[1] = line / 2 % 2 ? 255 : 0;
            p[2] = 64;
        }
    return rgb;
}

Bands walk_bands(const std::vector<double>& odd_share, const std::vector<double>& pair_share, int source_lines) {
    Bands b;
    b.sizes.assign(static_cast<size_t>(source_lines), 0.0);
    auto pair_of = [](int r) { return r / 2 % 2 ? 1.0 : 0.0; };
    double at = 0;  // where the walk stands, in source lines (line r at r, halfway to r+1 at r+0.5)
    int mixes = 0;
    for (size_t i = 0; i < odd_share.size(); ++i) {
        double v = odd_share[i];
        // A share within 1/32 of whole is taken as whole (the colours' rounding).
        if (std::fabs(v - std::round(v)) < 1.0 / 32) v = std::round(v);
        const bool mixed = v != 0 && v != 1;
        mixes = mixed ? mixes + 1 : 0;
        b.longest_mix = std::max(b.longest_mix, mixes);
        if (mixed) b.whole = false;
        // The first place at or after the last one, between lines r and r + 1, that gives both
        // shares: from an even r the odd r + 1 weighs v, from an odd r the odd r weighs v.
        double next = -1;
        const int from = static_cast<int>(std::floor(at + 1e-9));
        for (int r = from; r <= from + 3 && r < source_lines; ++r) {
            const double f = r % 2 == 0 ? v : 1 - v;
            const double place = r + f;
            const double pair = pair_of(r) * (1 - f) + pair_of(r + 1) * f;
            if (place >= at - 1e-9 && std::fabs(pair - pair_share[i]) < 0.06) {
                next = place;
                break;
            }
        }
        // A pixel that fits nowhere, or lies past the last line, ends the walk with walked false
        // and sizes partly filled. The bound also keeps the write to r + 1 inside sizes.
        if (next < 0 || next > source_lines - 1 + 1e-9) return b;
        at = next;
        const int r = static_cast<int>(std::floor(at + 1e-9));
        const double f = at - r;
        b.sizes[static_cast<size_t>(r)] += 1 - f;
        if (f > 1e-9) b.sizes[static_cast<size_t>(r + 1)] += f;
    }
    b.walked = true;
    // With two lines or fewer there is no inner line to compare, and the three figures stay 0.
    if (source_lines > 2) {
        const auto inner_begin = b.sizes.begin() + 1, inner_end = b.sizes.end() - 1;
        b.smallest = *std::min_element(inner_begin, inner_end);
        b.largest = *std::max_element(inner_begin, inner_end);
        b.spread = b.largest - b.smallest;
    }
    return b;
}

Bands pattern_bands(const RgbImage& image, int x, int y, int w, int h, Lines lines, int source_lines) {
    std::vector<double> odd, pair;
    const int count = lines == Lines::ROWS ? h : w;
    for (int i = 0; i < count; ++i) {
        const int px = lines == Lines::ROWS ? x + w / 2 : x + i, py = lines == Lines::ROWS ? y + i : y + h / 2;
        const uint8_t* p = &image.rgb[(static_cast<size_t>(py) * image.width + px) * 3];
        odd.push_back(p[0] / 255.0);
        pair.push_back(p[1] / 255.0);
    }
    return walk_bands(odd, pair, source_lines);
}

Found find_pattern(const RgbImage& image) {
    Found f;
    // The bounds start inside out, so the first marked pixel sets all four; x1 still at -1 means
    // there was none.
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.rgb[(static_cast<size_t>(y) * image.width + x) * 3 + 2] > 24) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return f;
    f.x = x0;
    f.y = y0;
    f.w = x1 - x0 + 1;
    f.h = y1 - y0 + 1;
    f.black_around = true;
    for (int y = 0; y < image.height && f.black_around; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) continue;
            const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            // Stricter than the search above: a blue of 10 is too dark to widen the rectangle, yet
            // outside it clears the flag.
            if (p[0] || p[1] || p[2]) {
                f.black_around = false;
                break;
            }
        }
    return f;
}
