// The drawing kit behind the default pictures: deterministic maths, noise, an RGB canvas,
// lettering from the show's own 8x8 font, palettes by median cut, ordered dithering and the
// GIF writer. Everything here is plain arithmetic on doubles (+ - * / and sqrt only, which are
// exact to the last bit on every IEEE machine) and integers, so each run gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- deterministic maths (no libm beyond sqrt) ----
constexpr double ART_PI = 3.14159265358979323846;
double art_sin(double x);
double art_cos(double x);
double art_atan2(double y, double x);
double art_exp(double x);
double art_pow(double x, double y);  // x > 0
double art_clamp(double v, double lo, double hi);
double art_smooth(double e0, double e1, double x);  // smoothstep
double art_mix(double a, double b, double t);
double art_fract(double x);
int art_floor(double x);

// ---- noise ----
uint32_t art_hash(uint32_t x, uint32_t y, uint32_t seed);
double art_hash01(uint32_t x, uint32_t y, uint32_t seed);  // 0..1
// Value noise on a lattice of cells_x × cells_y over u, v in 0..1, wrapping at the edges
// (so a picture made of it tiles). Returns 0..1.
double art_value_noise(double u, double v, int cells_x, int cells_y, uint32_t seed);
// Fractal sum of octaves, each doubling the cells; 0..1 (roughly).
double art_fbm(double u, double v, int cells_x, int cells_y, int octaves, uint32_t seed, double gain = 0.5);

// ---- colour ----
struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb rgb_hex(uint32_t hex);
Rgb operator+(Rgb a, Rgb b);
Rgb operator*(Rgb a, double k);
Rgb rgb_mix(Rgb a, Rgb b, double t);
Rgb rgb_mul(Rgb a, Rgb b);
Rgb rgb_screen(Rgb a, Rgb b);  // 1 - (1-a)(1-b), components 0..1
// A colour along a list of stops at even spacing, t in 0..1.
Rgb rgb_ramp(const std::vector<Rgb>& stops, double t);
double rgb_luma(Rgb c);

// Theme colours (0..1).
extern const Rgb ART_BLACK, ART_INDIGO_DEEP, ART_INDIGO, ART_VIOLET, ART_MAGENTA, ART_CYAN,
    ART_CYAN_PALE, ART_AMBER, ART_AMBER_DEEP, ART_WHITE;

struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
    Rgb& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Rgb& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    void add(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = at(x, y) + c;
    }
};

// Soft additive dot of light (gaussian-like falloff) and a star with a cross of rays.
void art_glow_dot(Canvas& c, double x, double y, double radius, Rgb colour);
void art_star(Canvas& c, double x, double y, double size, Rgb colour);
// A soft line of light from (x0, y0) to (x1, y1).
void art_line_glow(Canvas& c, double x0, double y0, double x1, double y1, double width, Rgb colour);
// Plain font text added as light, each font pixel scale × scale (for small print).
void art_plain_text(Canvas& c, const char* text, int x, int y, int scale, Rgb colour);

// ---- the font ----
// The 256 glyphs of textures/bios.fnt: 8 bytes each, top row first, bit 7 the leftmost pixel.
const uint8_t* art_font();

// A coverage mask (0..1 per pixel).
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    Mask(int width, int height) : w(width), h(height), v(static_cast<size_t>(width) * height, 0.0f) {}
    float at(int x, int y) const {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : v[static_cast<size_t>(y) * w + x];
    }
};

// Width in pixels of a text at a scale.
int text_width(const char* text, int scale);
// Draws the text's glyph shapes into a mask at (x, y), each font pixel scale × scale; with
// `round` the outline is smoothed (joined diagonals, rounded corners).
void text_to_mask(Mask& m, const char* text, int x, int y, int scale, bool round);

struct LetterStyle {
    std::vector<Rgb> fill{};  // gradient stops, top to bottom of the letters
    Rgb glow{};                 // glow around the letters
    double glow_radius = 6;
    double glow_strength = 0.8;
    double bevel = 3;           // bevel width in pixels
    double shadow = 2;          // drop shadow offset, 0 for none
    Rgb rim{1, 1, 1};           // colour of the lit bevel edge
    int band = 0;               // > 0: the gradient repeats every `band` rows from the top ...
    int band_height = 0;        // ... over the first band_height rows of each
};
// Lettering: the mask of `text`, glow and shadow under it, bevel-lit gradient fill on it.
void draw_lettering(Canvas& c, const char* text, int x, int y, int scale, const LetterStyle& style,
                    bool round = true);
// The same, centred on column cx.
void draw_lettering_centred(Canvas& c, const char* text, int cx, int y, int scale, const LetterStyle& style,
                            bool round = true);
// Any mask drawn as lettering (for logos drawn from several lines).
void draw_mask_lit(Canvas& c, const Mask& m, const LetterStyle& style);

// Two- or three-dimensional distance from every pixel to the nearest pixel of the other kind
// (inside: to the outside; outside: to the inside), in pixels.
std::vector<float> distance_inside(const Mask& m);
std::vector<float> distance_outside(const Mask& m);

// ---- palettes and indexed pictures ----
struct Palette {
    uint8_t rgb[768] = {};  // 8-bit components; each a 6-bit value with its top bits repeated
    void set(int i, Rgb c);
    Rgb get(int i) const;
};
// 8-bit value of a 6-bit level (v << 2 | v >> 4): what the show's decoder turns back into v.
uint8_t art_level8(int v6);

// Median cut over the given canvases (and optional extra samples) into the entries
// [first, first + count) of the palette; entries outside stay as they are.
void median_cut(Palette& pal, int first, int count, const std::vector<const Canvas*>& images,
                const std::vector<Rgb>& extra = {});

struct Indexed {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Indexed(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
};
// Maps the canvas onto the palette entries [first, last] with an ordered dither of the given
// strength (in 8-bit steps; 0 for none).
Indexed quantize(const Canvas& c, const Palette& pal, int first, int last, double dither);
int nearest_entry(const Palette& pal, int first, int last, Rgb c);

// GIF in the show's subset: one image, a 256-entry global table, no extensions.
bool write_gif(const std::string& path, const Indexed& img, const Palette& pal);
bool write_bytes(const std::string& path, const uint8_t* data, size_t size);
