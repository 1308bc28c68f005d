// The logo pictures: vel_log.gif for the bump-lit logo effect with its shade table tbl1.bin,
// and the 640x480 logo of the lens finale, vel_lg.gif.
#include <cmath>
#include <cstdlib>

#include "tools/assets/pictures_parts.h"

namespace {

// The logo effect turns the picture around the screen centre and lights it with a moving spot:
// a bold name with strong bevelled edges and a ring around it, on a dark ground with a faint
// pattern of its own for the light to pick up. The ground and the ring at the point (x, y) of
// the 320x200 picture (pixel centres at .5).
Rgb logo_ground(double x, double y) {
    double dx = x - 160, dy = y - 100;
    double r = std::sqrt(dx * dx + dy * dy);
    double a = art_atan2(dy, dx);
    double n = art_fbm((x - 0.5) / 320.0, (y - 0.5) / 200.0, 6, 4, 5, 1001, 0.55);
    double rays = 0.5 + 0.5 * art_sin(a * 16);
    Rgb col = rgb_mix(ART_INDIGO_DEEP, ART_INDIGO, n * 0.8) * (0.8 + 0.3 * rays);
    // the ring: a raised band between radii 84 and 94
    double ring = art_smooth(82, 85, r) * (1.0 - art_smooth(93, 96, r));
    double ring_light = art_clamp(0.6 - 0.5 * (dx + dy) / (r + 1.0), 0.0, 1.2);
    Rgb ring_col = rgb_mix(ART_VIOLET, ART_CYAN, 0.35 + 0.3 * art_sin(a * 3)) * (0.5 + ring_light);
    col = rgb_mix(col, ring_col, ring);
    // studs of amber on the ring
    double stud_a = art_fract(a / (2 * ART_PI) * 12 + 0.5);
    double sd = std::abs(stud_a - 0.5) * 2 * ART_PI / 12 * 89, sr = r - 89;
    double stud = art_clamp(2.6 - std::sqrt(sd * sd + sr * sr), 0.0, 1.0);
    return rgb_mix(col, ART_AMBER, stud);
}

// The name's lettering, `scale` font pixels a logo pixel.
LetterStyle logo_lettering(double scale) {
    LetterStyle s = style_chrome();
    s.bevel = 5 * scale;
    s.shadow = 4 * scale;
    s.glow_radius = 8 * scale;
    s.glow_strength = 0.55;
    return s;
}

Canvas logo_effect_picture() {
    Canvas c(320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) c.at(x, y) = logo_ground(x + 0.5, y + 0.5);
    draw_lettering_centred(c, "LUMO", 160, 68, 8, logo_lettering(1));
    return c;
}

// Shade table: entry [c * 64 + l] is the entry nearest to colour c lit at level l: black at 0,
// the colour itself at 32, rising to a highlight near white at 63.
void build_shade_table(const Palette& pal, uint8_t out[16384]) {
    const Rgb highlight = rgb_hex(0xfcfcff);
    for (int c = 0; c < 256; ++c) {
        Rgb col = pal.get(c);
        for (int l = 0; l < 64; ++l) {
            Rgb lit = l <= 32 ? col * (l / 32.0) : rgb_mix(col, highlight, (l - 32) / 31.0 * 0.92);
            out[c * 64 + l] = static_cast<uint8_t>(nearest_entry(pal, 0, 255, lit));
        }
    }
}

// The finale: the logo at 640x480 over a ground of fine detail for the lens to find: engraved
// rosette lines, small print, a dense star field.
Canvas finale_picture() {
    const int W = 640, H = 480;
    Canvas c(W, H);
    paint_nebula(c, 1101, 0.9);
    // guilloche rosette around the centre: thin curves of light
    for (int k = 0; k < 2; ++k)
        for (int step = 0; step < 2400; ++step) {
            double t0 = step / 2400.0 * 2 * ART_PI, t1 = (step + 1) / 2400.0 * 2 * ART_PI;
            auto pt = [&](double t, double& x, double& y) {
                double rr = 200 + 26 * art_sin(t * (17 + k * 6)) + 10 * art_sin(t * 5);
                x = 320 + rr * art_cos(t) * 1.35;
                y = 240 + rr * art_sin(t);
            };
            double x0, y0, x1, y1;
            pt(t0, x0, y0);
            pt(t1, x1, y1);
            art_line_glow(c, x0, y0, x1, y1, 0.7, (k ? ART_AMBER : ART_CYAN) * 0.35);
        }
    for (int ring = 0; ring < 40; ++ring)
        for (int step = 0; step < 720; ++step) {
            double t0 = step / 720.0 * 2 * ART_PI, t1 = (step + 1) / 720.0 * 2 * ART_PI;
            double rr = 150 + ring * 1.5;
            double w0 = rr + 6 * art_sin(t0 * 24 + ring * 0.4), w1 = rr + 6 * art_sin(t1 * 24 + ring * 0.4);
            art_line_glow(c, 320 + w0 * art_cos(t0) * 1.35, 240 + w0 * art_sin(t0), 320 + w1 * art_cos(t1) * 1.35,
                          240 + w1 * art_sin(t1), 0.45, ART_VIOLET * 0.12);
        }
    paint_stars(c, 1102, 1400, 1.0);
    // small print in bands above and below the logo
    static const char* const print =
        "LUMO * A REAL-TIME SHOW IN 320x200 * 256 COLOURS * MADE IN CODE BY THE LUMO DEVELOPERS * ";
    for (int band = 0; band < 6; ++band) {
        int y = band < 3 ? 64 + band * 12 : 360 + (band - 3) * 12;
        int shift = (band * 37) % 80;
        std::string line;
        while (static_cast<int>(line.size()) < 90) line += print;
        art_plain_text(c, line.c_str() + shift, 0, y, 1, (band % 2 ? ART_AMBER : ART_CYAN_PALE) * 0.3);
    }
    LetterStyle s = style_chrome();
    s.bevel = 9;
    s.shadow = 6;
    s.glow_radius = 16;
    s.glow_strength = 0.75;
    Mask m(W, H);
    text_to_mask(m, "LUMO", 320 - text_width("LUMO", 17) / 2, 240 - 76, 17, true);
    draw_mask_lit(c, m, s);
    // engraved lines across the letters: fine detail under the lens
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float a = m.v[static_cast<size_t>(y) * W + x];
            if (a <= 0) continue;
            double line = (y % 4 == 0) ? 0.82 : ((x + y) % 16 == 0 ? 1.15 : 1.0);
            c.at(x, y) = c.at(x, y) * (1.0 + (line - 1.0) * a);
        }
    draw_lettering_centred(c, "A SHOW OF LIGHT", 320, 330, 3, style_amber());
    return c;
}

}  // namespace

// The program's icon: the middle of the logo, the ring and the name across it, on a disc of
// the logo's ground, drawn at size x size (the name takes whole font pixels, so a large size
// draws it best).
IconPicture logo_icon(int size) {
    IconPicture icon{Canvas(size, size), std::vector<float>(static_cast<size_t>(size) * size)};
    // Logo pixels to icon pixels: the ring's middle (radius 89) at 0.32 of the size.
    const double k = 0.32 * size / 89.0, centre = size / 2.0, disc = 0.48 * size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            double r = std::sqrt(dx * dx + dy * dy);
            Rgb col = logo_ground(160 + dx / k, 100 + dy / k);
            // a lit edge around the disc, brighter at the top left
            double edge = art_smooth(disc - 3 * k, disc - 0.5 * k, r);
            double edge_light = art_clamp(0.55 - 0.45 * (dx + dy) / (r + 1.0), 0.0, 1.0);
            col = rgb_mix(col, rgb_mix(ART_VIOLET, ART_CYAN_PALE, edge_light) * (0.4 + 0.6 * edge_light), edge * 0.8);
            icon.rgb.at(x, y) = col;
            icon.alpha[static_cast<size_t>(y) * size + x] = static_cast<float>(art_clamp(disc - r + 0.5, 0.0, 1.0));
        }
    const int scale = static_cast<int>(8 * k);
    draw_lettering(icon.rgb, "LUMO", static_cast<int>(centre) - text_width("LUMO", scale) / 2,
                   static_cast<int>(centre) - 4 * scale, scale, logo_lettering(scale / 8.0));
    return icon;
}

bool write_logo_pictures(const std::string& dir) {
    bool ok = true;
    {
        Canvas logo = logo_effect_picture();
        // The palette comes from the picture and from dimmer and brighter copies of it, so the
        // shade table finds a close colour at every level.
        std::vector<Rgb> lit;
        for (size_t i = 0; i < logo.px.size(); i += 7) {
            const Rgb& p = logo.px[i];
            for (int l : {8, 16, 24, 40, 52, 60})
                lit.push_back(l <= 32 ? p * (l / 32.0) : rgb_mix(p, ART_WHITE, (l - 32) / 31.0 * 0.92));
        }
        Palette pal;
        pal.set(0, ART_BLACK);
        median_cut(pal, 1, 255, {&logo}, lit);
        Indexed img = quantize(logo, pal, 0, 255, 4);
        ok = write_gif(dir + "vel_log.gif", img, pal) && ok;
        static uint8_t table[16384];
        build_shade_table(pal, table);
        ok = write_bytes(dir + "tbl1.bin", table, sizeof table) && ok;
    }
    ok = write_own_palette_gif(dir + "vel_lg.gif", finale_picture(), 8) && ok;
    return ok;
}
