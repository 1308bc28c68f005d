// Pieces shared by the default pictures: the night ground, stars, own-palette GIFs, the
// lettering styles.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/assets/pictures_parts.h"

// Every pixel is overwritten, not added to, so this must run before stars, lines or lettering go
// onto the canvas. The three noise fields take different seeds so that clouds, tints and ridges
// don't coincide.
void paint_nebula(Canvas& c, uint32_t seed, double brightness) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            double u = static_cast<double>(x) / c.w, v = static_cast<double>(y) / c.h;
            double n1 = art_fbm(u, v, 3, 2, 6, seed, 0.55);
            double n2 = art_fbm(u + 0.31, v + 0.17, 4, 3, 5, seed + 101, 0.5);
            // Folds the noise so that 0.5 gives 1 and both 0 and 1 give 0; the sixth power below
            // then keeps only thin cyan veins (0.9 gives about 0.53, 0.5 about 0.016).
            double ridge = 1.0 - std::abs(art_fbm(u, v, 5, 3, 5, seed + 202, 0.5) * 2.0 - 1.0);
            Rgb col = rgb_mix(ART_INDIGO_DEEP, ART_INDIGO, v * 0.8 + n2 * 0.3);
            double cloud = art_smooth(0.42, 0.78, n1);
            col = col + rgb_mix(ART_VIOLET, ART_MAGENTA, art_smooth(0.4, 0.8, n2)) * (cloud * 0.55 * brightness);
            col = col + ART_CYAN * (art_pow(ridge, 6.0) * cloud * 0.22 * brightness);
            col = col + ART_AMBER_DEEP * (art_smooth(0.6, 0.9, n2) * cloud * 0.12 * brightness);
            c.at(x, y) = col;
        }
}

// Star i depends only on its index, the seed and the canvas size, so raising count adds stars
// without moving the earlier ones.
void paint_stars(Canvas& c, uint32_t seed, int count, double brightness) {
    for (int i = 0; i < count; ++i) {
        double x = art_hash01(i, 1, seed) * c.w, y = art_hash01(i, 2, seed) * c.h;
        double m = art_hash01(i, 3, seed);
        double hue = art_hash01(i, 4, seed);
        // The amber share stops just short of 0.6, as (1 - 0.6) * 1.5, so warm stars stay pale.
        Rgb col = hue < 0.6 ? rgb_mix(ART_WHITE, ART_CYAN_PALE, hue / 0.6) : rgb_mix(ART_WHITE, ART_AMBER, (hue - 0.6) * 1.5);
        // Squaring m favours dim stars: m = 0.5 gives 0.4375 before brightness.
        double k = (0.25 + 0.75 * m * m) * brightness;
        // About 1.5% of stars get rays, with sizes from 1.2 up to 2.4.
        if (m > 0.985)
            art_star(c, x, y, 1.2 + (m - 0.985) * 80, col * k);
        else if (m > 0.8)
            art_glow_dot(c, x, y, 0.9, col * k);
        else
            c.add(static_cast<int>(x), static_cast<int>(y), col * (k * 0.8));
    }
}

bool write_own_palette_gif(const std::string& path, const Canvas& c, double dither) {
    Palette pal;
    // Entry 0 is set by hand and the median cut starts at 1, so black survives whatever the
    // picture holds.
    pal.set(0, ART_BLACK);
    median_cut(pal, 1, 255, {&c});
    Indexed img = quantize(c, pal, 0, 255, dither);
    return write_gif(path, img, pal);
}

LetterStyle style_chrome() {
    LetterStyle s;
    // The dark blue stop between cyan and amber makes a horizon-like break below the middle of the
    // letters.
    s.fill = {ART_WHITE, ART_CYAN_PALE, ART_CYAN, rgb_hex(0x2a3a9a), ART_AMBER, rgb_hex(0xfff0c0)};
    s.glow = ART_CYAN * 0.8;
    s.glow_radius = 7;
    s.glow_strength = 0.7;
    s.bevel = 4;
    s.shadow = 3;
    return s;
}
LetterStyle style_amber() {
    LetterStyle s;
    s.fill = {rgb_hex(0xfff4d0), ART_AMBER, ART_AMBER_DEEP, ART_AMBER};
    s.glow = ART_AMBER * 0.7;
    s.glow_radius = 5;
    s.glow_strength = 0.6;
    s.bevel = 2;
    s.shadow = 2;
    return s;
}
LetterStyle style_cyan() {
    LetterStyle s;
    s.fill = {ART_WHITE, ART_CYAN_PALE, ART_CYAN, rgb_hex(0x2a7ad0)};
    s.glow = rgb_mix(ART_VIOLET, ART_CYAN, 0.4);
    s.glow_radius = 5;
    s.glow_strength = 0.7;
    s.bevel = 2;
    s.shadow = 2;
    return s;
}
