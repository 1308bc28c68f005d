/*
 * Builds pictures in floating-point colour and turns them into indexed GIF files. Noise, colour
 * ramps and glows supply material for a Canvas. Lettering goes from font bits to a coverage Mask,
 * then to distance fields, which draw_mask_lit uses for glow and bevel. For output, median_cut
 * fills a range of a Palette from finished canvases, quantize maps pixels to that range, and
 * write_gif stores the result. The palette has to be filled before quantize runs, and both work on
 * the same 6-bit colour levels.
 */
#include "tools/assets/pictures_art.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>


// ---------------------------------------------------------------------------------------------
// Deterministic maths: range reduction and series, nothing but + - * / and sqrt.

double art_clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// t isn't clamped, so values outside 0..1 extrapolate past a or b.
double art_mix(double a, double b, double t) { return a + (b - a) * t; }
double art_smooth(double e0, double e1, double x) {
    // With e0 greater than e1 the step runs downwards, as both differences change sign. The two
    // edges must differ, because their distance is the divisor. A quarter of the way in, t = 0.25
    // gives 0.0625 * 2.5 = 0.156.
    double t = art_clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
int art_floor(double x) {
    // The cast truncates towards zero, so negative fractions need one less: -1.5 becomes -1, and
    // -1.5 < -1 makes it -2. x has to fit in an int.
    int i = static_cast<int>(x);
    return (x < i) ? i - 1 : i;
}
double art_fract(double x) { return x - art_floor(x); }

double art_sin(double x) {
    const double two_pi = 2.0 * ART_PI;
    // Rounding to the nearest whole turn, rather than down, leaves x centred on zero, where the
    // series is most accurate.
    double k = static_cast<double>(art_floor(x / two_pi + 0.5));
    x -= k * two_pi;  // -pi .. pi
    // sin(pi - x) = sin(x), so the outer quarters fold into -pi/2 .. pi/2. Nine further terms then
    // suffice there.
    if (x > ART_PI / 2) x = ART_PI - x;
    if (x < -ART_PI / 2) x = -ART_PI - x;
    double x2 = x * x, term = x, sum = x;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}
double art_cos(double x) { return art_sin(x + ART_PI / 2); }

static double art_atan(double t) {
    bool neg = t < 0;
    if (neg) t = -t;
    // atan(t) = pi/2 - atan(1/t) brings large slopes down to 1 or less. The two halvings reduce
    // the angle to at most pi/16, where the alternating series converges fast. Multiplying by 4
    // undoes them, and the inversion and the sign are then undone in reverse order.
    bool inv = t > 1.0;
    if (inv) t = 1.0 / t;
    // two halvings: atan(t) = 2 atan(t / (1 + sqrt(1 + t^2)))
    for (int i = 0; i < 2; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
    double t2 = t * t, term = t, sum = t;
    for (int n = 1; n <= 12; ++n) {
        term *= -t2;
        sum += term / (2.0 * n + 1.0);
    }
    sum *= 4.0;
    if (inv) sum = ART_PI / 2 - sum;
    return neg ? -sum : sum;
}
double art_atan2(double y, double x) {
    if (x > 0) return art_atan(y / x);
    // art_atan covers just the right half-plane, so a half turn is added or taken off by the sign
    // of y. For y = 1, x = -1 it gives -pi/4 + pi = 3pi/4.
    if (x < 0) return y >= 0 ? art_atan(y / x) + ART_PI : art_atan(y / x) - ART_PI;
    if (y > 0) return ART_PI / 2;
    if (y < 0) return -ART_PI / 2;
    return 0.0;
}
double art_exp(double x) {
    if (x < -700) return 0.0;
    if (x > 700) x = 700;
    const double ln2 = 0.69314718055994530942;
    // Splits x into k * ln2 + r with r within about 0.35 of zero, so the short series is enough
    // and ldexp applies 2^k. For x = 1, k is 1 and r is 0.307, giving 2 * 1.359 = 2.718.
    int k = art_floor(x / ln2 + 0.5);
    double r = x - k * ln2, term = 1.0, sum = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term *= r / n;
        sum += term;
    }
    return std::ldexp(sum, k);
}
static double art_log(double x) {
    int e = 0;
    double m = std::frexp(x, &e);  // 0.5 <= m < 1, exact
    // Uses ln(m) = 2 atanh((m - 1) / (m + 1)), where z lies between -1/3 and 0. For x = 8, frexp
    // gives m = 0.5 and e = 4, so the sum is -ln2 + 4 ln2 = 3 ln2. x must be positive, which
    // art_pow checks first.
    double z = (m - 1.0) / (m + 1.0), z2 = z * z, term = z, sum = z;
    for (int n = 1; n <= 20; ++n) {
        term *= z2;
        sum += term / (2.0 * n + 1.0);
    }
    return 2.0 * sum + e * 0.69314718055994530942;
}
// A base of zero or below gives 0 whatever the exponent, even for y = 0.
double art_pow(double x, double y) { return x <= 0 ? 0.0 : art_exp(y * art_log(x)); }

// ---------------------------------------------------------------------------------------------
// Noise.

uint32_t art_hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the mixing gives the same bits on every
    // platform.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
// The top 24 bits are divided by 2^24 - 1, so both 0.0 and 1.0 can occur.
double art_hash01(uint32_t x, uint32_t y, uint32_t seed) { return (art_hash(x, y, seed) >> 8) / 16777215.0; }

// Slope and curvature are zero at 0 and 1, so neighbouring noise cells join without visible
// creases.
static double quintic(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double art_value_noise(double u, double v, int cells_x, int cells_y, uint32_t seed) {
    double fx = u * cells_x, fy = v * cells_y;
    int ix = art_floor(fx), iy = art_floor(fy);
    double tx = quintic(fx - ix), ty = quintic(fy - iy);
    // The extra + n handles negative indices: -1 with 4 cells gives 3. Wrapping the lattice makes
    // u = 1 match u = 0, so the noise tiles. Cell counts must be above zero.
    auto wrap = [](int i, int n) { return static_cast<uint32_t>(((i % n) + n) % n); };
    uint32_t x0 = wrap(ix, cells_x), x1 = wrap(ix + 1, cells_x);
    uint32_t y0 = wrap(iy, cells_y), y1 = wrap(iy + 1, cells_y);
    double a = art_hash01(x0, y0, seed), b = art_hash01(x1, y0, seed);
    double c = art_hash01(x0, y1, seed), d = art_hash01(x1, y1, seed);
    return art_mix(art_mix(a, b, tx), art_mix(c, d, tx), ty);
}

double art_fbm(double u, double v, int cells_x, int cells_y, int octaves, uint32_t seed, double gain) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave doubles the cell counts, which keeps the tiling, and shifts the seed so the
        // layers differ. Dividing by the sum of the weights keeps the result in 0..1: with a gain
        // of 0.5, three octaves weigh 1 + 0.5 + 0.25 = 1.75. At least one octave is needed, or
        // that sum is zero.
        sum += amp * art_value_noise(u, v, cells_x << o, cells_y << o, seed + 977u * o);
        norm += amp;
        amp *= gain;
    }
    return sum / norm;
}

// ---------------------------------------------------------------------------------------------
// Colour.

Rgb rgb_hex(uint32_t hex) {
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0};
}
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb rgb_mix(Rgb a, Rgb b, double t) { return {art_mix(a.r, b.r, t), art_mix(a.g, b.g, t), art_mix(a.b, b.b, t)}; }
Rgb rgb_mul(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb rgb_screen(Rgb a, Rgb b) {
    // Inputs are clamped because two values above 1 would give two negative factors, and their
    // product would darken the result.
    auto s = [](double x, double y) { return 1.0 - (1.0 - art_clamp(x, 0, 1)) * (1.0 - art_clamp(y, 0, 1)); };
    return {s(a.r, b.r), s(a.g, b.g), s(a.b, b.b)};
}
Rgb rgb_ramp(const std::vector<Rgb>& stops, double t) {
    if (stops.empty()) return {};
    if (stops.size() == 1) return stops[0];
    t = art_clamp(t, 0.0, 1.0) * (stops.size() - 1);
    // The cap at the second-last stop keeps i + 1 valid when t is 1. With three stops, t = 0.75
    // becomes 1.5, halfway between stops 1 and 2.
    int i = std::min(static_cast<int>(t), static_cast<int>(stops.size()) - 2);
    return rgb_mix(stops[i], stops[i + 1], t - i);
}
double rgb_luma(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

const Rgb ART_BLACK = {0, 0, 0};
const Rgb ART_INDIGO_DEEP = rgb_hex(0x080420);
const Rgb ART_INDIGO = rgb_hex(0x1c1260);
const Rgb ART_VIOLET = rgb_hex(0x5e2ca8);
const Rgb ART_MAGENTA = rgb_hex(0xb03ab8);
const Rgb ART_CYAN = rgb_hex(0x30d8ff);
const Rgb ART_CYAN_PALE = rgb_hex(0xa8f0ff);
const Rgb ART_AMBER = rgb_hex(0xffb028);
const Rgb ART_AMBER_DEEP = rgb_hex(0xc05a10);
const Rgb ART_WHITE = {1, 1, 1};

void art_glow_dot(Canvas& c, double x, double y, double radius, Rgb colour) {
    // The box reaches just past three radii, where the loop cuts the glow off. The falloff there
    // is exp(-13.5), about a millionth, so no edge shows. radius must be above zero, as its square
    // divides the distance.
    int r = static_cast<int>(radius * 3) + 1;
    for (int yy = art_floor(y) - r; yy <= art_floor(y) + r; ++yy)
        for (int xx = art_floor(x) - r; xx <= art_floor(x) + r; ++xx) {
            double dx = xx + 0.5 - x, dy = yy + 0.5 - y;
            double d2 = (dx * dx + dy * dy) / (radius * radius);
            if (d2 > 9.0) continue;
            c.add(xx, yy, colour * art_exp(-d2 * 1.5));
        }
}

void art_star(Canvas& c, double x, double y, double size, Rgb colour) {
    art_glow_dot(c, x, y, size * 0.6, colour);
    int len = static_cast<int>(size * 6);
    for (int i = -len; i <= len; ++i) {
        // Dividing by len + 1 keeps the arm tips slightly above zero. The centre pixel belongs to
        // both arms and so gets 0.6 of the colour twice, on top of the dot.
        double k = 1.0 - std::abs(static_cast<double>(i)) / (len + 1);
        k = k * k * 0.6;
        c.add(art_floor(x) + i, art_floor(y), colour * k);
        c.add(art_floor(x), art_floor(y) + i, colour * k);
    }
}

// ---------------------------------------------------------------------------------------------
// Lettering.

int text_width(const char* text, int scale) { return static_cast<int>(std::strlen(text)) * 8 * scale; }

void text_to_mask(Mask& m, const char* text, int x, int y, int scale, bool round) {
    int n = static_cast<int>(std::strlen(text));
    auto bit = [&](int fx, int fy) -> double {
        // Blank outside the text, so sampling near its border blends into nothing instead of
        // reading past the string or into the next glyph.
        if (fx < 0 || fy < 0 || fy >= 8 || fx >= n * 8) return 0.0;
        // Eight bytes per glyph, one per row, with the leftmost pixel in the high bit. The cast
        // keeps characters above 127 from becoming negative indices.
        uint8_t g = art_font()[static_cast<uint8_t>(text[fx / 8]) * 8 + fy];
        return (g >> (7 - fx % 8)) & 1 ? 1.0 : 0.0;
    };
    int w = n * 8 * scale, h = 8 * scale;
    for (int py = -scale; py < h + scale; ++py)
        for (int px = -scale; px < w + scale; ++px) {
            int mx = x + px, my = y + py;
            if (mx < 0 || my < 0 || mx >= m.w || my >= m.h) continue;
            double cov = 0;
            if (!round) {
                // The range test matters because integer division truncates towards zero: at scale
                // 4, px = -1 would repeat column 0 in the margin.
                if (px >= 0 && py >= 0 && px < w && py < h) cov = bit(px / scale, py / scale);
            } else {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        // Takes 4 x 4 samples per pixel. Subtracting 0.5 puts whole coordinates at
                        // the centres of font pixels, so bit values blend between centres.
                        // Counting the samples at 0.5 or more rounds stair-steps, and the share of
                        // hits gives soft edges in steps of 1/16.
                        double fx = (px + (sx + 0.5) / 4.0) / scale - 0.5;
                        double fy = (py + (sy + 0.5) / 4.0) / scale - 0.5;
                        int ix = art_floor(fx), iy = art_floor(fy);
                        double tx = fx - ix, ty = fy - iy;
                        double v = art_mix(art_mix(bit(ix, iy), bit(ix + 1, iy), tx),
                                           art_mix(bit(ix, iy + 1), bit(ix + 1, iy + 1), tx), ty);
                        if (v >= 0.5) ++hits;
                    }
                cov = hits / 16.0;
            }
            float& dst = m.v[static_cast<size_t>(my) * m.w + mx];
            // Taking the maximum lets several texts share one mask without erasing each other or
            // exceeding full coverage.
            dst = std::max(dst, static_cast<float>(cov));
        }
}

// Vector propagation of the nearest pixel of the opposite kind (two passes, eight neighbours).
static std::vector<float> distance_to(const Mask& m, bool from_inside) {
    const int W = m.w, H = m.h;
    // Marks a pixel that has no vector yet. Width and height must stay below this value so that a
    // real offset can't equal it.
    const int FAR = 1 << 14;
    // ox and oy hold the vector from each pixel to the nearest target found so far. Keeping
    // vectors rather than lengths gives straight-line distances instead of step counts.
    std::vector<int> ox(static_cast<size_t>(W) * H), oy(static_cast<size_t>(W) * H);
    for (int i = 0; i < W * H; ++i) {
        bool inside = m.v[i] >= 0.5f;
        bool target = from_inside ? !inside : inside;  // pixels whose distance is 0
        ox[i] = target ? 0 : FAR;
        oy[i] = target ? 0 : FAR;
    }
    auto len2 = [&](int i) { return ox[i] * ox[i] + oy[i] * oy[i]; };
    auto relax = [&](int x, int y, int dx, int dy) {
        int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= W || ny >= H) return;
        int i = y * W + x, j = ny * W + nx;
        if (ox[j] == FAR) return;
        // The neighbour's vector plus the step to that neighbour is a candidate for this pixel: a
        // left neighbour holding (-2, 0) offers (-3, 0). It is kept if shorter than the present
        // one.
        int cx = ox[j] + dx, cy = oy[j] + dy;
        if (ox[i] == FAR || cx * cx + cy * cy < len2(i)) {
            ox[i] = cx;
            oy[i] = cy;
        }
    };
    // Carries vectors downwards. The return sweep along each row brings in targets lying to the
    // right, and must finish before the next row reads this one.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            relax(x, y, -1, 0);
            relax(x, y, 0, -1);
            relax(x, y, -1, -1);
            relax(x, y, 1, -1);
        }
        for (int x = W - 1; x >= 0; --x) relax(x, y, 1, 0);
    }
    // Mirrors the first pass from the bottom up, so targets below a pixel are found as well.
    for (int y = H - 1; y >= 0; --y) {
        for (int x = W - 1; x >= 0; --x) {
            relax(x, y, 1, 0);
            relax(x, y, 0, 1);
            relax(x, y, -1, 1);
            relax(x, y, 1, 1);
        }
        for (int x = 0; x < W; ++x) relax(x, y, -1, 0);
    }
    std::vector<float> d(static_cast<size_t>(W) * H);
    // After both passes a pixel is still FAR just when the mask holds no target at all. The huge
    // distance then places it beyond any ordinary glow or bevel.
    for (int i = 0; i < W * H; ++i)
        d[i] = ox[i] == FAR ? 1e6f : static_cast<float>(std::sqrt(static_cast<double>(len2(i))));
    return d;
}
// Zero outside the shape and growing inwards; an inside pixel next to the edge gets 1.
// distance_outside is the reverse.
std::vector<float> distance_inside(const Mask& m) { return distance_to(m, true); }
std::vector<float> distance_outside(const Mask& m) { return distance_to(m, false); }

void draw_mask_lit(Canvas& c, const Mask& m, const LetterStyle& s) {
    const int W = c.w, H = c.h;
    // Both fields and the mask are indexed with the canvas width, so m must have the same size as
    // c. The shadow darkens first, the glow is added over it, and the lit fill covers both;
    // another order would dim the glow or tint the letters.
    std::vector<float> din = distance_inside(m), dout = distance_outside(m);
    int top = H, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (m.v[static_cast<size_t>(y) * W + x] > 0.0f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (bottom < 0) return;
    // shadow
    if (s.shadow > 0) {
        int so = static_cast<int>(s.shadow);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double k = 0;
                // Looks up and to the left, so the shadow falls down and to the right, sheared by
                // half a pixel per row. For so = 4 the offsets run from (-4, 0) to (-2, -4).
                // Taking the maximum avoids darkening twice where copies overlap.
                for (int dy = 0; dy <= so; ++dy) k = std::max(k, static_cast<double>(m.at(x - so + dy / 2, y - dy)));
                if (k > 0) c.at(x, y) = c.at(x, y) * (1.0 - 0.7 * k);
            }
    }
    // glow
    for (int i = 0; i < W * H; ++i) {
        double d = dout[i];
        // At six radii the remaining glow is 0.45 * exp(-4.2), under 0.7% of its strength, so it
        // can be dropped. glow_radius must be above zero because it divides d.
        if (d > s.glow_radius * 6) continue;
        double q = d / s.glow_radius;
        double k = s.glow_strength * (0.55 * art_exp(-q * q) + 0.45 * art_exp(-q * 0.7));
        c.px[i] = c.px[i] + s.glow * k;
    }
    // bevel-lit fill
    auto height = [&](int x, int y) -> double {
        // Clamping lets the slope be taken at the canvas edge. The height rises from 0 outside to
        // 1 at bevel pixels inside and stays flat beyond, so just the rim of a letter slopes.
        x = std::clamp(x, 0, W - 1);
        y = std::clamp(y, 0, H - 1);
        double d = din[static_cast<size_t>(y) * W + x];
        if (m.v[static_cast<size_t>(y) * W + x] < 0.5f) return 0.0;
        return std::min(d, s.bevel) / s.bevel;
    };
    // y grows downwards, so this direction points to a light at the upper left, in front of the
    // picture.
    const double lx = -1.0, ly = -1.4, lz = 1.2;
    const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double Lx = lx / ll, Ly = ly / ll, Lz = lz / ll;
    for (int y = std::max(0, top - 1); y <= std::min(H - 1, bottom + 1); ++y)
        for (int x = 0; x < W; ++x) {
            size_t i = static_cast<size_t>(y) * W + x;
            double a = m.v[i];
            if (a <= 0) continue;
            // A central difference, scaled back to pixels by the bevel. On the slope, height gains
            // 1 / bevel per pixel, which gives a gradient of 1, a 45 degree face.
            double gx = (height(x + 1, y) - height(x - 1, y)) * s.bevel * 0.5;
            double gy = (height(x, y + 1) - height(x, y - 1)) * s.bevel * 0.5;
            double nx = -gx, ny = -gy, nz = 1.0;
            double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= nl;
            ny /= nl;
            nz /= nl;
            double diff = std::max(0.0, nx * Lx + ny * Ly + nz * Lz);
            // Dividing by Lz makes a flat face exactly 1.0, so the ramp colours appear unchanged
            // there. Faces towards the light exceed 1 and take on rim colour below; those turned
            // away fall to 0.12.
            double shade = diff / Lz * 0.88 + 0.12;
            double rz = 2.0 * diff * nz - Lz;  // reflection towards the viewer
            double spec = rz > 0 ? art_pow(rz, 24.0) : 0.0;
            double t = bottom > top ? (y - top) / static_cast<double>(bottom - top) : 0.5;
            // Restarts the ramp every band rows. With band 16 and band_height 12, rows 12 to 15 of
            // each band hold the last colour. y - top isn't negative here, since rows above top
            // have no coverage and were skipped.
            if (s.band > 0) t = art_clamp(((y - top) % s.band) / static_cast<double>(s.band_height), 0.0, 1.0);
            Rgb base = rgb_ramp(s.fill, t);
            Rgb col = base * shade + s.rim * (spec * 0.9);
            if (shade > 1.0) col = col + s.rim * ((shade - 1.0) * 0.35);
            c.px[i] = rgb_mix(c.px[i], col, a);
        }
}

void draw_lettering(Canvas& c, const char* text, int x, int y, int scale, const LetterStyle& style, bool round) {
    // The mask covers the whole canvas, as draw_mask_lit needs, so the cost depends on canvas size
    // and not on text length.
    Mask m(c.w, c.h);
    text_to_mask(m, text, x, y, scale, round);
    draw_mask_lit(c, m, style);
}

void draw_lettering_centred(Canvas& c, const char* text, int cx, int y, int scale, const LetterStyle& style,
                            bool round) {
    draw_lettering(c, text, cx - text_width(text, scale) / 2, y, scale, style, round);
}

// ---------------------------------------------------------------------------------------------
// Palettes.

uint8_t art_level8(int v6) {
    v6 = std::clamp(v6, 0, 63);
    // Repeating the top bits in the low ones stretches 0..63 over the full 0..255: 63 gives 255
    // and 32 gives 130. Shifting right by 2 recovers the level exactly, which get and
    // nearest_entry rely on.
    return static_cast<uint8_t>((v6 << 2) | (v6 >> 4));
}
static int level6(double v) { return static_cast<int>(art_clamp(v, 0.0, 1.0) * 63.0 + 0.5); }

void Palette::set(int i, Rgb c) {
    rgb[i * 3 + 0] = art_level8(level6(c.r));
    rgb[i * 3 + 1] = art_level8(level6(c.g));
    rgb[i * 3 + 2] = art_level8(level6(c.b));
}
Rgb Palette::get(int i) const {
    return {(rgb[i * 3] >> 2) / 63.0, (rgb[i * 3 + 1] >> 2) / 63.0, (rgb[i * 3 + 2] >> 2) / 63.0};
}

namespace {
// Sums over all pixels that share a key; dividing by n gives their mean colour, so n must be above
// zero before bin_axis is used.
struct Bin {
    double n = 0, r = 0, g = 0, b = 0;
    int key = 0;
};
double axis_weight(int axis) { return axis == 0 ? 1.0 : (axis == 1 ? 1.2 : 0.8); }
double bin_axis(const Bin& b, int axis) { return (axis == 0 ? b.r : axis == 1 ? b.g : b.b) / b.n; }
}  // namespace

// Fills count entries from first on. Colours are gathered into bins, the bins are split into
// boxes, and the box means are refined and sorted by brightness. With no input colours the palette
// is left as it was.
void median_cut(Palette& pal, int first, int count, const std::vector<const Canvas*>& images,
                const std::vector<Rgb>& extra) {
    std::vector<Bin> hist(32768);
    auto put = [&](Rgb c) {
        int r = level6(c.r), g = level6(c.g), b = level6(c.b);
        // Five bits per channel give 32768 bins. The sums keep the sixth bit, so a bin's mean is
        // finer than its key.
        int key = ((r >> 1) << 10) | ((g >> 1) << 5) | (b >> 1);
        Bin& bin = hist[key];
        bin.n += 1;
        bin.r += r / 63.0;
        bin.g += g / 63.0;
        bin.b += b / 63.0;
        bin.key = key;
    };
    for (const Canvas* im : images)
        for (const Rgb& c : im->px) put(c);
    // An extra colour weighs as much as one pixel, so repeating it in the list strengthens its
    // pull.
    for (const Rgb& c : extra) put(c);
    std::vector<Bin> bins;
    for (const Bin& b : hist)
        if (b.n > 0) bins.push_back(b);
    if (bins.empty()) return;

    struct Box {
        int lo, hi;  // [lo, hi) into bins
    };
    std::vector<Box> boxes{{0, static_cast<int>(bins.size())}};
    auto box_score = [&](const Box& bx, int& axis_out) {
        double best = -1;
        axis_out = 0;
        double n = 0;
        for (int i = bx.lo; i < bx.hi; ++i) n += bins[i].n;
        for (int axis = 0; axis < 3; ++axis) {
            double lo = 2, hi = -1;
            for (int i = bx.lo; i < bx.hi; ++i) {
                double v = bin_axis(bins[i], axis);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            double sc = (hi - lo) * axis_weight(axis);
            if (sc > best) {
                best = sc;
                axis_out = axis;
            }
        }
        // The widest weighted channel range times the root of the pixel count: large areas matter,
        // but don't crowd out small vivid ones. A box with one bin can't be split and gets -1,
        // which the caller's starting score of 0 rejects.
        return bx.hi - bx.lo < 2 ? -1.0 : best * std::sqrt(n);
    };
    while (static_cast<int>(boxes.size()) < count) {
        int pick = -1, axis = 0;
        double best = 0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            int a = 0;
            double sc = box_score(boxes[k], a);
            if (sc > best) {
                best = sc;
                pick = static_cast<int>(k);
                axis = a;
            }
        }
        // Nothing is left to split when there are fewer bins than requested entries.
        if (pick < 0) break;
        Box bx = boxes[pick];
        // Just this box's part of bins is reordered, so the ranges of other boxes stay valid. The
        // key breaks ties, because std::sort promises no order for equal elements.
        std::sort(bins.begin() + bx.lo, bins.begin() + bx.hi, [&](const Bin& a, const Bin& b) {
            double va = bin_axis(a, axis), vb = bin_axis(b, axis);
            return va != vb ? va < vb : a.key < b.key;
        });
        double total = 0;
        for (int i = bx.lo; i < bx.hi; ++i) total += bins[i].n;
        double acc = 0;
        int cut = bx.lo + 1;
        // Cuts where half the pixels, not half the bins, are passed. Stopping before the last bin
        // leaves both sides non-empty: counts 1, 1, 10 reach the end of the loop and cut before
        // the 10.
        for (int i = bx.lo; i < bx.hi - 1; ++i) {
            acc += bins[i].n;
            cut = i + 1;
            if (acc >= total / 2) break;
        }
        boxes[pick] = {bx.lo, cut};
        boxes.push_back({cut, bx.hi});
    }
    // Centres, then a few rounds of k-means over the bins.
    std::vector<Rgb> centre(boxes.size());
    for (size_t k = 0; k < boxes.size(); ++k) {
        Bin s;
        for (int i = boxes[k].lo; i < boxes[k].hi; ++i) {
            s.n += bins[i].n;
            s.r += bins[i].r;
            s.g += bins[i].g;
            s.b += bins[i].b;
        }
        centre[k] = {s.r / s.n, s.g / s.n, s.b / s.n};
    }
    for (int round = 0; round < 4; ++round) {
        std::vector<Bin> sums(centre.size());
        for (const Bin& b : bins) {
            Rgb c{b.r / b.n, b.g / b.n, b.b / b.n};
            size_t best = 0;
            double bd = 1e9;
            for (size_t k = 0; k < centre.size(); ++k) {
                double dr = c.r - centre[k].r, dg = c.g - centre[k].g, db = c.b - centre[k].b;
                // The same channel weights as in nearest_entry, so centres are fitted to the
                // measure later used to choose them.
                double d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                if (d < bd) {
                    bd = d;
                    best = k;
                }
            }
            sums[best].n += b.n;
            sums[best].r += b.r;
            sums[best].g += b.g;
            sums[best].b += b.b;
        }
        // A centre that attracted no bins keeps its place, which avoids dividing by zero.
        for (size_t k = 0; k < centre.size(); ++k)
            if (sums[k].n > 0) centre[k] = {sums[k].r / sums[k].n, sums[k].g / sums[k].n, sums[k].b / sums[k].n};
    }
    // Darkest first, so the ranges read well in a palette dump.
    std::sort(centre.begin(), centre.end(), [](const Rgb& a, const Rgb& b) {
        double la = rgb_luma(a), lb = rgb_luma(b);
        if (la != lb) return la < lb;
        if (a.r != b.r) return a.r < b.r;
        return a.g != b.g ? a.g < b.g : a.b < b.b;
    });
    // Spare entries repeat the last, brightest centre, so the whole range is defined.
    for (int k = 0; k < count; ++k) pal.set(first + k, k < static_cast<int>(centre.size()) ? centre[k] : centre.back());
}

// first and last are both included, and on a tie the lower index wins. Comparing 6-bit levels
// makes the result depend on level6 of the colour alone, which the cache in quantize relies on.
int nearest_entry(const Palette& pal, int first, int last, Rgb c) {
    int r = level6(c.r), g = level6(c.g), b = level6(c.b);
    int best = first, bd = 1 << 30;
    for (int i = first; i <= last; ++i) {
        int dr = r - (pal.rgb[i * 3] >> 2), dg = g - (pal.rgb[i * 3 + 1] >> 2), db = b - (pal.rgb[i * 3 + 2] >> 2);
        int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (d < bd) {
            bd = d;
            best = i;
        }
    }
    return best;
}

Indexed quantize(const Canvas& c, const Palette& pal, int first, int last, double dither) {
    static const int bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    // One slot per 18-bit colour, with -1 for not looked up yet; the wider type leaves room for
    // that beside indices 0..255. It holds for one palette and range, hence a fresh one per call.
    std::vector<int16_t> cache(64 * 64 * 64, -1);
    Indexed out(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // The offset spans nearly -dither/2 to +dither/2 in steps of 1/255. A dither of 4
            // covers about one 6-bit level, which is 255 / 63 = 4.05 wide. All three channels move
            // together, so the pattern varies brightness more than hue.
            double d = ((bayer[y & 7][x & 7] + 0.5) / 64.0 - 0.5) * dither / 255.0;
            Rgb p = c.at(x, y);
            Rgb q{art_clamp(p.r + d, 0, 1), art_clamp(p.g + d, 0, 1), art_clamp(p.b + d, 0, 1)};
            int key = (level6(q.r) << 12) | (level6(q.g) << 6) | level6(q.b);
            if (cache[key] < 0) cache[key] = static_cast<int16_t>(nearest_entry(pal, first, last, q));
            out.px[static_cast<size_t>(y) * c.w + x] = static_cast<uint8_t>(cache[key]);
        }
    return out;
}

bool write_gif(const std::string& path, const Indexed& img, const Palette& pal) {
    int err = 0;
    // giflib would create the file readable by its owner alone; open it here with the usual
    // mode (0666 less the umask), new, so that a file left by an older run does not keep its mode.
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    GifFileType* gif = EGifOpenFileHandle(fd, &err);
    if (!gif) {
        ::close(fd);
        std::fprintf(stderr, "lumo-assets: can't write %s (giflib error %d)\n", path.c_str(), err);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        map->Colors[i].Red = pal.rgb[i * 3];
        map->Colors[i].Green = pal.rgb[i * 3 + 1];
        map->Colors[i].Blue = pal.rgb[i * 3 + 2];
    }
    // giflib wants the screen descriptor, then the image descriptor, then the rows from top to
    // bottom. The first failure stops the writing.
    bool ok = EGifPutScreenDesc(gif, img.w, img.h, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, img.w, img.h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.h; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(img.px.data() + static_cast<size_t>(y) * img.w), img.w) ==
             GIF_OK;
    // Closing also runs after a failure, as it releases the handle and its descriptor. It writes
    // the end of the file too, so its result counts. The library copied the colour map, so ours is
    // freed separately.
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    if (!ok) std::fprintf(stderr, "lumo-assets: failed writing %s\n", path.c_str());
    return ok;
}

bool write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write. Buffered data may not reach
    // the disk until then, so its failure counts as well.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "lumo-assets: failed writing %s\n", path.c_str());
    return ok;
}

void art_line_glow(Canvas& c, double x0, double y0, double x1, double y1, double width, Rgb colour) {
    // The glow ends at three widths, so this padding holds all of it, and the box is clipped to
    // the canvas before the loops.
    int pad = static_cast<int>(width * 3) + 1;
    int xa = std::max(0, art_floor(std::min(x0, x1)) - pad), xb = std::min(c.w - 1, art_floor(std::max(x0, x1)) + pad);
    int ya = std::max(0, art_floor(std::min(y0, y1)) - pad), yb = std::min(c.h - 1, art_floor(std::max(y0, y1)) + pad);
    double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
            double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // The nearest point of the segment, as a share of its length; the clamp gives round
            // ends. From (0, 0) to (10, 0), a pixel centre at (12.5, 0.5) gets t = 1 and is
            // measured from the end point. A segment of zero length becomes a dot.
            double t = l2 > 0 ? art_clamp((px * dx + py * dy) / l2, 0.0, 1.0) : 0.0;
            double ex = px - t * dx, ey = py - t * dy;
            double q = (ex * ex + ey * ey) / (width * width);
            if (q < 9.0) c.add(x, y, colour * art_exp(-q));
        }
}

void art_plain_text(Canvas& c, const char* text, int x, int y, int scale, Rgb colour) {
    // Colour is added to what is there, so text brightens its background rather than replacing it.
    // Every character takes one cell, line breaks included, and scale 2 turns a font pixel into a
    // 2 x 2 block.
    for (int i = 0; text[i]; ++i)
        for (int row = 0; row < 8; ++row) {
            uint8_t g = art_font()[static_cast<uint8_t>(text[i]) * 8 + row];
            for (int col = 0; col < 8; ++col)
                if ((g >> (7 - col)) & 1)
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            c.add(x + (i * 8 + col) * scale + sx, y + row * scale + sy, colour);
        }
}
