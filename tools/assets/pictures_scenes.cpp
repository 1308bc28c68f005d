// The texture pages of the two 3D scenes and the light sprite. Each scene's pages share one
// palette (the show draws them all through the palette of the last page it loads):
//   0        black (the cleared colour)
//   1        bright white-cyan (the greetings colour in scene 2)
//   2..239   a median cut of the scene's pages
//   240..255 a ramp from deep amber through amber to white, the same in both scenes: the flare
//            (flare.gif) is drawn in it, so one flare glows in either scene.
#include <cmath>
#include <cstdlib>

#include "tools/assets/pictures_parts.h"

namespace {

constexpr int W = 320, H = 200;
constexpr int FLARE_FIRST = 240, FLARE_LAST = 255;

Rgb flare_ramp(int i) {  // i = 0 (deep amber) .. 15 (white)
    double t = i / 15.0;
    return rgb_ramp({rgb_hex(0x7a2c04), ART_AMBER_DEEP, ART_AMBER, rgb_hex(0xffe070), rgb_hex(0xfff8e0), ART_WHITE}, t);
}

Palette scene_palette(const std::vector<const Canvas*>& pages) {
    Palette pal;
    pal.set(0, ART_BLACK);
    pal.set(1, rgb_hex(0xf0fcff));
    for (int i = 0; i < 16; ++i) pal.set(FLARE_FIRST + i, flare_ramp(i));
    median_cut(pal, 2, FLARE_FIRST - 2, pages);
    return pal;
}

bool write_page(const std::string& path, const Canvas& c, const Palette& pal, double dither) {
    Indexed img = quantize(c, pal, 0, 255, dither);
    return write_gif(path, img, pal);
}

// A canvas P pixels larger on every side, for patterns that must tile: draw every copy of a
// motif into it, light it, then crop the middle.
constexpr int P = 24;
Canvas crop_tile(const Canvas& big) {
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) c.at(x, y) = big.at(x + P, y + P);
    return c;
}
// Wrapped texture coordinates of a padded canvas pixel.
double tu(int x) { return ((x - P + W) % W) / static_cast<double>(W); }
double tv(int y) { return ((y - P + H) % H) / static_cast<double>(H); }

// Tileable plasma from sines of whole periods.
double plasma(double u, double v, int seed) {
    double a = art_sin(2 * ART_PI * (u * 2 + v * 1) + seed) + art_sin(2 * ART_PI * (u * 1 - v * 3) + seed * 2) +
               art_sin(2 * ART_PI * (u * 3 + v * 2) + seed * 0.5);
    return a / 6.0 + 0.5;
}

// ---- scene 1 ----

Canvas page_lumo() {
    Canvas big(W + 2 * P, H + 2 * P);
    for (int y = 0; y < big.h; ++y)
        for (int x = 0; x < big.w; ++x) {
            double u = tu(x), v = tv(y);
            double p = plasma(u, v, 3);
            double n = art_fbm(u, v, 8, 5, 5, 301, 0.55);
            Rgb col = rgb_ramp({ART_INDIGO_DEEP, ART_INDIGO, ART_VIOLET, ART_MAGENTA * 0.8}, p * 0.7 + n * 0.45 - 0.1);
            // fine diagonal weave
            double weave = art_sin(2 * ART_PI * (u * 40 + v * 25)) * art_sin(2 * ART_PI * (u * 40 - v * 25));
            col = col * (0.85 + 0.15 * weave) + ART_CYAN * (art_smooth(0.7, 1.0, n) * 0.15);
            big.at(x, y) = col;
        }
    // bricks of the name, four to a row, every other row shifted by half a brick
    Mask m(big.w, big.h);
    Mask dots(big.w, big.h);
    for (int row = -1; row <= 8; ++row)
        for (int k = -1; k <= 4; ++k) {
            int x = k * 80 + ((row & 1) ? 40 : 0) + P + 8, y = row * 25 + P + 5;
            text_to_mask(m, "LUMO", x, y, 2, true);
            // a diamond between the words
            int dx = x + 70, dy = y + 7;
            for (int yy = -3; yy <= 3; ++yy)
                for (int xx = -3; xx <= 3; ++xx)
                    if (std::abs(xx) + std::abs(yy) <= 3 && dx + xx >= 0 && dy + yy >= 0 && dx + xx < big.w && dy + yy < big.h)
                        dots.v[static_cast<size_t>(dy + yy) * big.w + dx + xx] = 1.0f;
        }
    LetterStyle s = style_chrome();
    s.bevel = 2;
    s.glow_radius = 4;
    s.glow_strength = 0.5;
    s.shadow = 2;
    s.band = 25;
    s.band_height = 15;
    draw_mask_lit(big, m, s);
    LetterStyle d = style_amber();
    d.bevel = 2;
    d.shadow = 1;
    d.glow_radius = 3;
    draw_mask_lit(big, dots, d);
    return crop_tile(big);
}

Canvas page_dudes() {
    // bright triangles, 8 across and 8 down, each lit from the upper left, with a grain
    Canvas c(W, H);
    const Rgb colours[] = {ART_AMBER, ART_CYAN, ART_CYAN_PALE, rgb_hex(0xffd890), rgb_hex(0xc8a0ff), ART_WHITE,
                           rgb_hex(0xff8a40), rgb_hex(0x60f0e0)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int row = y / 25;
            double fy = (y % 25 + 0.5) / 25.0;
            double fx = x / 20.0 + (row & 1 ? 1.0 : 0.0);  // half-triangle units
            int cell = art_floor(fx);
            double f = fx - cell;
            // the diagonals of the row: diagonal j crosses this scan line at j + fy or j + 1 - fy
            auto diag = [&](int j) { return j + ((j & 1) == 0 ? fy : 1.0 - fy); };
            int tri = cell + (f >= diag(cell) - cell ? 1 : 0);
            bool up = (tri & 1) != 0;
            int tx = ((tri % 16) + 16) % 16;
            uint32_t h = art_hash(static_cast<uint32_t>(tx), static_cast<uint32_t>(row), 401);
            Rgb base = colours[h % 8];
            double ex = std::min(std::abs(fx - diag(tri - 1)), std::abs(fx - diag(tri))) * 20.0 * 0.78;
            double ey = std::min(fy, 1 - fy) * 25.0;
            double edge_dist = std::min(ex, ey);
            double light = up ? 1.05 - fy * 0.4 : 0.7 + fy * 0.3;
            double bevel = art_smooth(0.0, 3.5, edge_dist);
            double n = art_fbm(x / 320.0, y / 200.0, 16, 10, 4, 402, 0.5);
            Rgb col = base * (light * (0.75 + 0.35 * n));
            col = rgb_mix(rgb_mix(ART_WHITE, base, 0.5), col, bevel);
            if (edge_dist < 0.9) col = rgb_mix(ART_VIOLET, ART_INDIGO, 0.5);
            // a soft inner star on some of them
            c.at(x, y) = col;
        }
    for (int i = 0; i < 40; ++i)
        art_star(c, art_hash01(i, 1, 403) * W, art_hash01(i, 2, 403) * H, 1.0, ART_WHITE * 0.6);
    return c;
}

Canvas page_nuv() {
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double u = x / 320.0, v = y / 200.0;
            double d = art_fbm(u, v, 4, 3, 6, 501, 0.55);
            double d_lit = art_fbm(u - 0.012, v - 0.018, 4, 3, 6, 501, 0.55);
            double cloud = art_smooth(0.38, 0.72, d);
            double light = art_clamp((d - d_lit) * 9.0 + 0.5, 0.0, 1.0);
            double warm = art_fbm(u, v, 2, 2, 3, 502, 0.5);
            Rgb sky = rgb_mix(ART_INDIGO_DEEP, ART_INDIGO, 0.5 + 0.5 * art_sin(2 * ART_PI * v));
            Rgb body = rgb_mix(ART_VIOLET * 0.7, ART_MAGENTA * 0.8, art_smooth(0.4, 0.7, warm));
            Rgb lit = rgb_mix(ART_CYAN, rgb_mix(ART_AMBER, ART_WHITE, 0.3), art_smooth(0.45, 0.75, warm));
            Rgb col = rgb_mix(sky, body, cloud);
            col = col + lit * (cloud * art_pow(light, 2.0) * 0.85);
            col = col + ART_WHITE * (art_smooth(0.8, 0.95, d) * 0.25);
            c.at(x, y) = col;
        }
    return c;
}

// ---- scene 2 ----

Canvas page_floor() {
    // 8 × 5 tiles of 40 pixels: polished stone in indigo and violet, grout of cyan light
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int tx = x / 40, ty = y / 40;
            double fx = (x % 40 + 0.5) / 40.0, fy = (y % 40 + 0.5) / 40.0;
            double u = x / 320.0, v = y / 200.0;
            bool dark = ((tx + ty) & 1) != 0;
            double n = art_fbm(u, v, 8, 5, 5, 601 + (dark ? 1 : 0), 0.55);
            double veins = 1.0 - std::abs(art_sin((u * 6 + v * 3 + n * 2.5) * ART_PI * 2));
            Rgb stone = dark ? rgb_mix(ART_INDIGO_DEEP, ART_INDIGO, n) : rgb_mix(ART_INDIGO, ART_VIOLET, n * 1.1);
            stone = stone + (dark ? ART_CYAN * 0.25 : ART_AMBER * 0.3) * art_pow(veins, 8.0);
            double edge = std::min(std::min(fx, 1 - fx), std::min(fy, 1 - fy)) * 40.0;
            double bevel_light = (fx < fy ? (fx < 1 - fy ? 1.0 : 0.0) : (fy < 1 - fx ? 1.0 : 0.0));
            double bevel = 1.0 - art_smooth(1.0, 3.0, edge);
            stone = stone * (1.0 + bevel * (bevel_light > 0.5 ? 0.5 : -0.45));
            // a soft reflection across each tile
            stone = stone + ART_CYAN_PALE * (0.10 * art_exp(-((fx - fy) * (fx - fy)) * 30.0));
            Rgb col = edge < 1.0 ? ART_CYAN * 0.9 : stone;
            if (edge < 2.0 && edge >= 1.0) col = rgb_mix(ART_CYAN * 0.6, stone, edge - 1.0);
            c.at(x, y) = col;
        }
    return c;
}

Canvas page_sky() {
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double u = x / 320.0, v = y / 200.0;
            double n1 = art_fbm(u, v, 3, 2, 6, 701, 0.55);
            double n2 = art_fbm(u, v, 5, 3, 5, 702, 0.5);
            // an aurora band across the sky
            double band = art_exp(-art_pow(std::abs(v - 0.45 - 0.12 * art_sin(2 * ART_PI * u * 2) - (n2 - 0.5) * 0.3) / 0.12, 2.0));
            double curtain = 0.5 + 0.5 * art_sin(2 * ART_PI * (u * 24 + n1 * 3));
            Rgb col = rgb_mix(ART_INDIGO_DEEP, ART_INDIGO, 0.3 + 0.7 * n1);
            col = col + ART_VIOLET * (art_smooth(0.5, 0.8, n1) * 0.5);
            col = col + rgb_mix(ART_CYAN, ART_VIOLET, v) * (band * (0.35 + 0.45 * curtain) * 0.8);
            c.at(x, y) = col;
        }
    paint_stars(c, 703, 420, 1.0);
    // a few named bright stars, kept away from the edges
    for (int i = 0; i < 6; ++i)
        art_star(c, 30 + art_hash01(i, 5, 704) * 260, 20 + art_hash01(i, 6, 704) * 160, 1.6, ART_CYAN_PALE);
    return c;
}

Canvas page_helix() {
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double dx = x + 0.5 - 160, dy = y + 0.5 - 100;
            double r = std::sqrt(dx * dx + dy * dy) + 1.0;
            double a = art_atan2(dy, dx);
            double n = art_fbm(x / 320.0, y / 200.0, 6, 4, 5, 801, 0.55);
            // four logarithmic arms, and a finer counter-spiral
            double arm = art_sin(a * 4 + art_pow(r, 0.5) * 2.2 + n * 1.5);
            double fine = art_sin(a * 11 - art_pow(r, 0.5) * 5.0);
            double t = 0.5 + 0.5 * arm;
            Rgb col = rgb_ramp({ART_INDIGO_DEEP, ART_INDIGO, ART_VIOLET, ART_CYAN, ART_CYAN_PALE}, t * 0.9 + n * 0.15);
            col = col + ART_AMBER * (art_pow(0.5 + 0.5 * fine, 6.0) * 0.35 * (0.3 + t));
            col = col * (0.7 + 0.5 * art_exp(-r / 150.0));
            col = col + ART_WHITE * (art_exp(-r / 10.0) * 0.8);
            c.at(x, y) = col;
        }
    return c;
}

Canvas page_selk() {
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double u = x / 320.0, v = y / 200.0;
            double t1 = art_fbm(u, v, 4, 3, 6, 901, 0.55);
            double t2 = art_fbm(u + 0.5, v, 3, 2, 5, 902, 0.5);
            double m1 = art_sin(2 * ART_PI * (u * 3 + v * 2 + t1 * 2.8));
            double m2 = art_sin(2 * ART_PI * (u * 1 - v * 4 + t2 * 3.5));
            double vein1 = art_pow(1.0 - std::abs(m1), 10.0), vein2 = art_pow(1.0 - std::abs(m2), 16.0);
            double ground = 0.5 + 0.5 * m1 * m2;
            Rgb col = rgb_ramp({ART_INDIGO, ART_VIOLET, rgb_mix(ART_VIOLET, ART_CYAN, 0.5), ART_MAGENTA}, ground * 0.8 + t2 * 0.3);
            col = col + ART_AMBER * (vein1 * 0.8) + ART_CYAN_PALE * (vein2 * 0.7);
            col = col + ART_WHITE * (art_pow(vein1 * vein2, 0.5) * 0.4);
            c.at(x, y) = col;
        }
    return c;
}

// The light sprite: a glow with a cross of rays, in the ramp 240..255; 0 is transparent.
Indexed flare_picture() {
    Indexed img(64, 64);
    static const int bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double dx = (x - 31.5) / 31.5, dy = (y - 31.5) / 31.5;
            double r = std::sqrt(dx * dx + dy * dy);
            double core = art_exp(-r * r * 9.0);
            double halo = art_exp(-r * 3.2) * 0.55;
            double rays = art_exp(-std::abs(dx) * 28.0) * art_exp(-std::abs(dy) * 2.2) +
                          art_exp(-std::abs(dy) * 28.0) * art_exp(-std::abs(dx) * 2.2);
            double diag = art_exp(-std::abs(dx - dy) * 20.0) * art_exp(-r * 4.0) +
                          art_exp(-std::abs(dx + dy) * 20.0) * art_exp(-r * 4.0);
            double v = core * 1.2 + halo * 0.8 + rays * 0.75 + diag * 0.3;
            v *= art_clamp((1.0 - r) * 4.0, 0.0, 1.0);  // nothing at the square's edge
            double level = art_clamp(v, 0.0, 1.0) * 16.0 - 0.6;
            double threshold = (bayer4[y & 3][x & 3] + 0.5) / 16.0;
            if (level < threshold) {
                img.px[y * 64 + x] = 0;
                continue;
            }
            int i = static_cast<int>(level + threshold * 0.999);
            img.px[y * 64 + x] = static_cast<uint8_t>(FLARE_FIRST + std::min(i, 15));
        }
    return img;
}

}  // namespace

bool write_scene_pages(const std::string& dir) {
    bool ok = true;
    {
        Canvas lumo = page_lumo(), dudes = page_dudes(), nuv = page_nuv();
        Palette pal = scene_palette({&lumo, &dudes, &nuv});
        ok = write_page(dir + "lumo.gif", lumo, pal, 8) && ok;
        ok = write_page(dir + "dudes.gif", dudes, pal, 8) && ok;
        ok = write_page(dir + "nuv.gif", nuv, pal, 8) && ok;
    }
    {
        Canvas floor = page_floor(), sky = page_sky(), helix = page_helix(), selk = page_selk();
        Palette pal = scene_palette({&floor, &sky, &helix, &selk});
        ok = write_page(dir + "scene.gif", floor, pal, 8) && ok;
        ok = write_page(dir + "sky.gif", sky, pal, 8) && ok;
        ok = write_page(dir + "helix.gif", helix, pal, 8) && ok;
        ok = write_page(dir + "selk.gif", selk, pal, 8) && ok;
        Indexed flare = flare_picture();
        ok = write_gif(dir + "flare.gif", flare, pal) && ok;
    }
    return ok;
}
