// The title cards: sequence 1 (the show's name, what it is, how it was made) and sequence 2
// (the credits by role, each with its own illustration).
#include <cmath>

#include "tools/assets/pictures_parts.h"

namespace {

// Paints seven 320 by 200 cards and writes each as a GIF with its own palette. Each card function
// fills a fresh canvas from back to front: a ground, then light and illustration, then lettering.
// The order matters, because the sky and floor painters overwrite the rows they cover, while rays,
// shadows and glass build on the pixels already there. Positions are written as plain numbers for
// this one size, so changing W or H means laying out every card again.
constexpr int W = 320, H = 200;

// Rays of light fanning out from (cx, cy).
void paint_rays(Canvas& c, double cx, double cy, Rgb colour, int count, uint32_t seed, double reach) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double r = std::sqrt(dx * dx + dy * dy);
            // The angle becomes a fraction of a full turn, 0 to 1, so that count is the number of
            // noise cells round the circle. A second layer, three times finer, breaks up the broad
            // rays.
            double a = art_atan2(dy, dx) / (2 * ART_PI) + 0.5;
            double n = art_value_noise(a, 0.0, count, 1, seed) * 0.7 + art_value_noise(a, 0.0, count * 3, 1, seed + 7) * 0.3;
            // Cubing thins the rays: a noise value of 0.9 keeps 0.73 of its light, while 0.5 keeps
            // only 0.125.
            double ray = art_pow(n, 3.0);
            // Used squared below, so at a distance of reach a ray has a quarter of its strength.
            // Adding 1 keeps the centre finite.
            double fall = 1.0 / (1.0 + r / reach);
            c.at(x, y) = c.at(x, y) + colour * (ray * fall * fall);
        }
}

// A perspective grid floor below `horizon`, lines of light fading into the distance.
void paint_grid_floor(Canvas& c, int horizon, Rgb line, Rgb ground, double cell, uint32_t seed) {
    // Starts one row below the horizon, where paint_sky_gradient stops, so dy is at least 1.5 and
    // the division for z cannot fail. Pixels are replaced, not blended: anything drawn here
    // earlier is lost.
    for (int y = horizon + 1; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            double dy = y - horizon + 0.5;
            double z = 60.0 / dy;                 // distance
            // The offset from the middle of the picture, scaled by distance: the further the row,
            // the more cells one pixel spans.
            double wx = (x + 0.5 - c.w / 2.0) * z / 60.0 / cell;
            double wz = z * 4.0 / cell;
            // Both values are 0.5 on a grid line and 0 halfway between two lines.
            double fx = std::abs(art_fract(wx) - 0.5), fz = std::abs(art_fract(wz) - 0.5);
            // The distance to the nearest line in cells, divided by the cells one pixel spans
            // there, gives the distance in pixels. Lines therefore keep an even width on screen at
            // any depth. The divisors are the slopes of wx along x and of wz along y.
            double px_x = (0.5 - fx) / (z / 60.0 / cell), px_z = (0.5 - fz) / (z * 4.0 / cell / dy);
            // Full light up to 0.3 pixels from a line, none from 1.3. Just below the horizon the
            // cross lines lie closer than a pixel and merge: with a cell of 0.9, the first twelve
            // rows are solid light.
            double lx = art_clamp(1.3 - px_x, 0.0, 1.0), lz = art_clamp(1.3 - px_z, 0.0, 1.0);
            // Runs opposite to its name: near 1 close to the viewer and near 0 far away. A z of
            // 0.8 gives 0.76, a z of 40 practically 0. Lines fall to a quarter of their light in
            // the distance, while the ground gets brighter.
            double fog = art_exp(-z * 0.35);
            double n = art_fbm(x / 320.0, y / 200.0, 8, 5, 4, seed, 0.5);
            Rgb g = ground * (0.6 + 0.6 * n) * (0.4 + 0.6 * (1.0 - fog));
            double glow = std::max(lx, lz);
            c.at(x, y) = g + line * (glow * (0.25 + 0.75 * fog)) + ART_VIOLET * (fog * 0.25 * (1.0 - glow));
        }
}

// Fills rows 0 to horizon inclusive, replacing what was there. The horizon must be above 0, since
// it divides y.
void paint_sky_gradient(Canvas& c, int horizon, Rgb top, Rgb bottom, uint32_t seed) {
    for (int y = 0; y <= horizon && y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            double t = static_cast<double>(y) / horizon;
            double n = art_fbm(x / 320.0, y / 200.0, 4, 3, 5, seed, 0.55);
            // Squaring t holds the top colour longer: halfway down, only a quarter of the bottom
            // colour is mixed in.
            c.at(x, y) = rgb_mix(top, bottom, t * t) * (0.75 + 0.5 * n);
        }
}

// Starts from the shared cyan style and changes only the sizes and strengths, so small text
// follows any change of colour made there.
LetterStyle style_small() {
    LetterStyle s = style_cyan();
    s.bevel = 1.5;
    s.glow_radius = 4;
    s.glow_strength = 0.55;
    s.shadow = 1;
    return s;
}

// ---- sequence 1 ----

Canvas card_name() {
    Canvas c(W, H);
    paint_nebula(c, 11, 1.0);
    paint_stars(c, 12, 260, 0.9);
    // The rays and the glow share the centre (160, 92), behind the name. Both go on after the
    // nebula, which is the ground they light.
    paint_rays(c, 160, 92, rgb_mix(ART_CYAN, ART_WHITE, 0.3) * 0.55, 24, 13, 70);
    art_glow_dot(c, 160, 92, 40, ART_VIOLET * 0.5);
    draw_lettering_centred(c, "LUMO", 160, 56, 9, style_chrome());
    LetterStyle tag = style_amber();
    draw_lettering_centred(c, "A SHOW OF LIGHT", 160, 150, 2, tag);
    return c;
}

Canvas card_what() {
    Canvas c(W, H);
    // Sky, disc, glow and floor all take this row, so they stay joined if it moves.
    const int horizon = 124;
    paint_sky_gradient(c, horizon, ART_INDIGO_DEEP, rgb_mix(ART_VIOLET, ART_MAGENTA, 0.5), 21);
    paint_stars(c, 22, 140, 0.7);
    // the light on the horizon: a banded disc
    for (int y = 0; y <= horizon; ++y)
        for (int x = 0; x < W; ++x) {
            double dx = x + 0.5 - 160, dy = y + 0.5 - horizon;
            double r = std::sqrt(dx * dx + dy * dy);
            if (r < 54) {
                // Height within the disc: 0 at the horizon, 1 at the top. It picks the colour and
                // also widens the stripes.
                double band = (horizon - y) / 54.0;
                // Gaps appear only in the lowest 30 rows, and the sky shows through them. At
                // height 9 the period is 4, and 9 / 4 leaves 0.25, below 0.3, so that row is a
                // gap; at height 18 the period is 5 and the remainder 0.6, so it is painted.
                bool gap = y > horizon - 30 && art_fract((horizon - y) / (3.0 + band * 6)) < 0.3;
                Rgb col = rgb_ramp({ART_AMBER_DEEP, ART_AMBER, rgb_hex(0xffe8a0), ART_WHITE}, band);
                // The clamp blends the outermost pixel of the disc into the sky for a smooth rim.
                if (!gap) c.at(x, y) = rgb_mix(c.at(x, y), col, art_clamp(54 - r, 0.0, 1.0));
            }
        }
    // Must come before the floor, which paints over the part of the glow below the horizon.
    art_glow_dot(c, 160, horizon, 60, ART_AMBER * 0.35);
    paint_grid_floor(c, horizon, ART_CYAN, ART_INDIGO, 0.9, 23);
    draw_lettering_centred(c, "A REAL-TIME SHOW", 160, 10, 2, style_small());
    draw_lettering_centred(c, "320x200", 160, 34, 5, style_chrome());
    draw_lettering_centred(c, "256 COLOURS", 160, 86, 2, style_amber());
    return c;
}

Canvas card_how() {
    Canvas c(W, H);
    // two sources of light waves and their interference
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double d1 = std::sqrt((x - 70.0) * (x - 70.0) + (y - 150.0) * (y - 150.0));
            double d2 = std::sqrt((x - 250.0) * (x - 250.0) + (y - 150.0) * (y - 150.0));
            // The sum runs from -2 to 2, so its square over 4 lies in 0 to 1. Where the waves meet
            // in step they reinforce; half a wave apart they cancel to 0. One wave is about 19.6
            // pixels long, and squaring lights troughs as well as crests.
            double w = art_cos(d1 * 0.32) + art_cos(d2 * 0.32);
            double i = w * w / 4.0;
            double n = art_fbm(x / 320.0, y / 200.0, 4, 3, 5, 31, 0.55);
            Rgb col = rgb_mix(ART_INDIGO_DEEP, ART_INDIGO, n);
            double fade = 1.0 / (1.0 + (d1 + d2) / 300.0);
            col = col + rgb_mix(ART_VIOLET, ART_CYAN, art_smooth(0.5, 1.0, i)) * (i * fade * 0.8);
            c.at(x, y) = col;
        }
    // The dots sit on the two wave centres used in the loop above; move them together.
    art_glow_dot(c, 70, 150, 6, ART_WHITE);
    art_glow_dot(c, 250, 150, 6, ART_WHITE);
    draw_lettering_centred(c, "MADE IN CODE", 160, 16, 3, style_chrome());
    LetterStyle s = style_small();
    draw_lettering_centred(c, "EVERY PICTURE, NOTE", 160, 60, 2, s);
    draw_lettering_centred(c, "AND MESH GENERATED", 160, 80, 2, s);
    draw_lettering_centred(c, "FROM FIXED SEEDS", 160, 100, 2, s);
    draw_lettering_centred(c, "IN C++20", 160, 128, 2, style_amber());
    return c;
}

// ---- sequence 2: credits ----

void credit_line(Canvas& c, int y) {
    // Takes two rows, at y and y + 20.
    LetterStyle s = style_small();
    draw_lettering_centred(c, "BY", 160, y, 2, s);
    draw_lettering_centred(c, "THE LUMO DEVELOPERS", 160, y + 20, 2, s);
}

Canvas card_code() {
    Canvas c(W, H);
    paint_nebula(c, 41, 0.6);
    static const char* const lines[] = {
        "for (int y = ymin; y <= ymax; ++y) {", "  u += du; v += dv;", "  dest[x] = page[u + 320 * v];",
        "transform_scene();", "compute_depth_keys();", "render_faces();", "draw_text_line(88, line, 3, 1);",
        "show_palette(level);", "while (sequence_ticks < hold)", "  poll_music();", "r = d + ripple[a][p];",
        "shade_table[c * 64 + l]", "fade_in(ticks_per_second);", "lens_src_x[j * 256 + i]",
        "key_down[key_scancode[n]]", "update_animation();", "set_dac_entry(i, r, g, b);", "}"};
    // 24 rows, 8 pixels apart. Since 7 and 18 share no factor, the first 18 rows show each string
    // once before the order repeats; the 18 must match the length of the list.
    for (int i = 0; i < 24; ++i) {
        const char* text = lines[(i * 7) % 18];
        int x = 4 + static_cast<int>(art_hash01(i, 1, 42) * 60);
        double k = 0.12 + 0.16 * art_hash01(i, 2, 42);
        Rgb col = (i % 3 == 0) ? ART_CYAN : (i % 3 == 1 ? ART_VIOLET * 1.6 : ART_AMBER * 0.8);
        art_plain_text(c, text, x, 2 + i * 8, 1, col * k);
    }
    // a dark band behind the lettering, and a pair of braces round it
    for (int y = 30; y < 170; ++y)
        for (int x = 0; x < W; ++x) {
            // The band fades in over rows 30 to 44 and out over 156 to 170. Between them k is 1
            // and the code text keeps 40% of its light, so the lettering drawn next stands out.
            double k = art_smooth(30, 44, y) * (1.0 - art_smooth(156, 170, y));
            c.at(x, y) = c.at(x, y) * (1.0 - 0.6 * k);
        }
    draw_lettering(c, "{", 10, 44, 6, style_amber());
    draw_lettering(c, "}", 266, 44, 6, style_amber());
    draw_lettering_centred(c, "CODE", 160, 44, 6, style_chrome());
    credit_line(c, 120);
    return c;
}

Canvas card_music() {
    Canvas c(W, H);
    paint_nebula(c, 51, 0.8);
    paint_stars(c, 52, 90, 0.6);
    // spectrum bars with a reflection
    const int base = 168;
    // 32 bars of 10 pixels fill the width; each lights 8 and leaves one dark column on either
    // side.
    for (int b = 0; b < 32; ++b) {
        // The last factor lowers the bars towards the sides: about 0.98 in the middle, 0.30 at the
        // ends.
        double hgt = 10 + 50 * art_pow(art_hash01(b, 0, 53), 1.5) * (1.0 - std::abs(b - 15.5) / 22.0);
        for (int y = 0; y < H; ++y)
            for (int x = b * 10 + 1; x < b * 10 + 9; ++x) {
                double up = base - y;
                if (up >= 0 && up < hgt) {
                    // Leaves out every third row, which cuts the bar into segments two rows high.
                    if (static_cast<int>(up) % 3 == 2) continue;
                    double t = up / 60.0;
                    c.at(x, y) = c.at(x, y) + rgb_ramp({ART_CYAN, ART_CYAN_PALE, ART_AMBER, ART_WHITE}, t) * 0.85;
                } else if (up < 0 && -up < hgt * 0.5) {
                    // The reflection is half as tall as the bar and fades evenly: for a bar of 40,
                    // ten rows down it has half of its starting 0.25.
                    c.at(x, y) = c.at(x, y) + ART_CYAN * (0.25 * (1.0 + up / (hgt * 0.5)));
                }
            }
    }
    // three waves of light
    for (int k = 0; k < 3; ++k) {
        double px = 0, py = 0;
        for (int x = 0; x <= W; x += 2) {
            double t = x / 320.0;
            // The sin(pi t) factor flattens the large wave at both picture edges; the small ripple
            // keeps its height there. The whole curve stays within 22 pixels of row 112.
            double y = 112 + art_sin(t * 2 * ART_PI * (2 + k) + k) * (18 - k * 4) * art_sin(t * ART_PI) +
                       art_sin(t * 2 * ART_PI * 9 + k * 2) * 4;
            // The first point has no predecessor to join to, so it is only stored.
            if (x > 0) art_line_glow(c, px, py, x, y, 1.2 + k * 0.4, (k == 1 ? ART_AMBER : ART_CYAN) * 0.45);
            px = x;
            py = y;
        }
    }
    draw_lettering_centred(c, "MUSIC", 160, 14, 6, style_chrome());
    LetterStyle s = style_small();
    draw_lettering_centred(c, "BY THE LUMO", 160, 70, 2, s);
    draw_lettering_centred(c, "DEVELOPERS", 160, 88, 2, s);
    return c;
}

Canvas card_graphics() {
    Canvas c(W, H);
    paint_nebula(c, 61, 0.7);
    paint_stars(c, 62, 120, 0.6);
    // a prism splitting one beam into a fan of the show's colours
    const double ax = 160, ay = 96, bx = 124, by = 160, cx = 196, cy = 160;
    // The beam ends at (142, 128), the middle of the prism's left side; the fan starts at (178,
    // 128), the middle of its right side.
    art_line_glow(c, 0, 150, 142, 128, 2.0, ART_WHITE * 0.9);
    const Rgb fan[] = {ART_CYAN, ART_CYAN_PALE, rgb_hex(0x6a8cff), ART_VIOLET * 1.5, ART_MAGENTA, ART_AMBER,
                       rgb_hex(0xffe080)};
    for (int i = 0; i < 7; ++i) {
        // The rays end 13 rows apart, from 112 to 190. Each is three strokes with one start that
        // spread to 6 rows at the picture's edge.
        double ey = 112 + i * 13;
        for (int j = 0; j < 3; ++j) art_line_glow(c, 178, 128 + i * 0.8, 320, ey + j * 3, 2.2, fan[i] * 0.35);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // inside the triangle: barycentric test
            double px = x + 0.5, py = y + 0.5;
            // Twice the signed area of the triangle. Its sign cancels in the divisions below, so
            // the order of the corners does not matter.
            double d = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
            double l1 = ((by - cy) * (px - cx) + (cx - bx) * (py - cy)) / d;
            double l2 = ((cy - ay) * (px - cx) + (ax - cx) * (py - cy)) / d;
            double l3 = 1 - l1 - l2;
            if (l1 >= 0 && l2 >= 0 && l3 >= 0) {
                // The smallest weight is 0 on an edge and 1/3 at the centre, so it serves as a
                // depth into the glass: pale at the rim, full indigo from 1/6 on.
                double edge = std::min(l1, std::min(l2, l3));
                Rgb glass = rgb_mix(ART_CYAN_PALE, ART_INDIGO, art_clamp(edge * 6, 0.0, 1.0)) * 0.7;
                c.at(x, y) = rgb_mix(c.at(x, y), glass, 0.6) + ART_WHITE * (edge < 0.03 ? 0.5 : 0.0);
            }
        }
    draw_lettering_centred(c, "GRAPHICS", 160, 12, 4, style_chrome());
    LetterStyle s = style_small();
    draw_lettering_centred(c, "BY THE LUMO", 160, 52, 2, s);
    draw_lettering_centred(c, "DEVELOPERS", 160, 70, 2, s);
    return c;
}

Canvas card_scenes() {
    Canvas c(W, H);
    const int horizon = 120;
    paint_sky_gradient(c, horizon, ART_INDIGO_DEEP, ART_VIOLET, 71);
    paint_stars(c, 72, 120, 0.7);
    paint_grid_floor(c, horizon, ART_AMBER * 0.8, ART_INDIGO, 0.7, 73);
    // a lit sphere over the floor, with its shadow
    const double sx = 160, sy = 128, sr = 34;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double dx = (x + 0.5 - sx) / sr, dy = (y + 0.5 - sy) / sr;
            double shadow_dx = (x + 0.5 - sx) / (sr * 1.3), shadow_dy = (y + 0.5 - 176) / (sr * 0.25);
            double s2 = shadow_dx * shadow_dx + shadow_dy * shadow_dy;
            // The shadow darkens the floor already painted: to 35% in its middle, rising to no
            // change at the rim of the ellipse.
            if (s2 < 1.0 && y > horizon) c.at(x, y) = c.at(x, y) * (0.35 + 0.65 * s2);
            double d2 = dx * dx + dy * dy;
            // Outside the sphere there is nothing more to draw, and the root below would be of a
            // negative number.
            if (d2 >= 1.0) continue;
            // With dx and dy this completes a unit normal that points at the viewer.
            double nz = std::sqrt(1.0 - d2);
            // Light from the upper left and front; dy is negated because rows count downwards.
            double diff = art_clamp(-0.5 * dx - 0.6 * dy + 0.62 * nz, 0.0, 1.0);
            double rim = art_pow(1.0 - nz, 3.0);
            double spec = art_pow(art_clamp(-0.35 * dx - 0.45 * dy + 0.82 * nz, 0.0, 1.0), 40.0);
            // stripes of latitude and longitude, like a mapped test object
            double lat = art_fract(art_atan2(dy, nz) / ART_PI * 6);
            // Half a turn of the visible side gives eight periods of two bands each, against six
            // for the latitude.
            double lon = art_fract(art_atan2(dx, nz) / ART_PI * 8);
            bool chk = (lat < 0.5) != (lon < 0.5);
            Rgb base = chk ? rgb_mix(ART_VIOLET, ART_MAGENTA, 0.3) : rgb_mix(ART_INDIGO, ART_CYAN, 0.35);
            Rgb col = base * (0.15 + diff * 1.1) + ART_CYAN * (rim * 0.9) + ART_WHITE * spec;
            // Near the rim this factor is about the distance to the edge in pixels, so only the
            // last pixel is blended.
            c.at(x, y) = rgb_mix(c.at(x, y), col, art_clamp((1.0 - d2) * sr * 0.5, 0.0, 1.0));
        }
    draw_lettering_centred(c, "SCENES", 160, 10, 5, style_chrome());
    LetterStyle s = style_small();
    draw_lettering_centred(c, "BY THE LUMO", 160, 54, 2, s);
    draw_lettering_centred(c, "DEVELOPERS", 160, 72, 2, s);
    return c;
}

}  // namespace

// Each write stands before "&& ok", so it runs even after an earlier one has failed, and the
// result still reports any failure.
bool write_title_cards(const std::string& dir) {
    bool ok = true;
    ok = write_own_palette_gif(dir + "lumo_s1.gif", card_name(), 10) && ok;
    ok = write_own_palette_gif(dir + "lumo_s2.gif", card_what(), 10) && ok;
    ok = write_own_palette_gif(dir + "lumo_s3.gif", card_how(), 10) && ok;
    ok = write_own_palette_gif(dir + "tarn.gif", card_code(), 10) && ok;
    ok = write_own_palette_gif(dir + "vesk.gif", card_music(), 10) && ok;
    ok = write_own_palette_gif(dir + "orlo.gif", card_graphics(), 10) && ok;
    ok = write_own_palette_gif(dir + "mivo.gif", card_scenes(), 10) && ok;
    return ok;
}
