// The three ways a picture is scaled to the viewer's size, and the processor's drawing of them.
#include "platform/viewer/picture_scale.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

struct ScaleName {
    const char* name;
    PictureScale mode;
};
const ScaleName SCALE_NAMES[] = {
    {"sharp", PictureScale::SHARP},
    {"integer", PictureScale::INTEGER},
    {"nearest", PictureScale::NEAREST},
};

// Centred in the area.
PictureFit centred(int width, int height, int area_w, int area_h) {
    PictureFit fit;
    fit.width = width;
    fit.height = height;
    fit.x = (area_w - width) / 2;
    fit.y = (area_h - height) / 2;
    return fit;
}

inline uint32_t pack(const uint8_t* rgb) {
    return 0xFF000000u | static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

// A picture to scale: RGB bytes, or palette indices (rows `pitch` bytes apart) with their colours.
struct Source {
    const uint8_t* pixels;
    int width, height, pitch;
    const uint32_t* colours;  // null: RGB
};

// Rows p and q mixed byte by byte into `out`, q's byte i weighing w[i]/256 (each channel of a
// word rounded on its own), which the compiler does many bytes at a time.
void mix_bytes(const uint32_t* p, const uint32_t* q, const uint8_t* w, size_t words, uint32_t* out) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(p);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(q);
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    for (size_t i = 0; i < words * 4; ++i) {
        const uint16_t wb = w[i], wa = static_cast<uint16_t>(256 - wb);
        o[i] = static_cast<uint8_t>((static_cast<uint16_t>(a[i] * wa) + static_cast<uint16_t>(b[i] * wb) + 128) >> 8);
    }
}

// Rows p and q mixed into `out`, q weighing w/256, byte by byte as mix_bytes.
void mix_rows(const uint32_t* p, const uint32_t* q, uint32_t w, int count, uint32_t* out) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(p);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(q);
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    const uint16_t wa = static_cast<uint16_t>(256 - w), wb = static_cast<uint16_t>(w);
    for (size_t i = 0, n = static_cast<size_t>(count) * 4; i < n; ++i)
        o[i] = static_cast<uint8_t>((static_cast<uint16_t>(a[i] * wa) + static_cast<uint16_t>(b[i] * wb) + 128) >> 8);
}

// The picture's row r scaled across into a row of the fit's width: its pixels made words once
// (packed from RGB, or looked up in the colours), each output pixel's two picked (b is a or the
// pixel after it, which a weight of 0 leaves out; the row of words has its last pixel once more
// for the last tap's b), then mixed.
void scale_row(PictureScaler& s, const Source& src, int r, uint32_t* row) {
    uint32_t* left = s.left.data();
    uint32_t* right = s.right.data();
    const int* a = s.across_a.data();
    const int* b = s.across_b.data();
    const int n = s.fit.width;
    if (src.colours) {
        const uint8_t* line = src.pixels + static_cast<size_t>(r) * src.pitch;
        for (int x = 0; x < n; ++x) {
            left[x] = src.colours[line[a[x]]];
            right[x] = src.colours[line[b[x]]];
        }
    } else {
        uint32_t* packed = s.packed.data();
        const uint8_t* line = src.pixels + static_cast<size_t>(r) * src.width * 3;
        for (int x = 0; x < src.width; ++x) packed[x] = pack(line + x * 3);
        for (int x = 0; x < n; ++x) {
            left[x] = packed[a[x]];
            right[x] = packed[b[x]];
        }
    }
    mix_bytes(left, right, s.across_weights.data(), static_cast<size_t>(n), row);
}

// The scaled row of source row r, from the two kept, scaling it when it is not one of them.
const uint32_t* scaled_row(PictureScaler& s, const Source& src, int r, int keep) {
    for (int i = 0; i < 2; ++i)
        if (s.row_of[i] == r) return s.rows[i].data();
    const int slot = s.row_of[0] == keep ? 1 : 0;
    scale_row(s, src, r, s.rows[slot].data());
    s.row_of[slot] = r;
    return s.rows[slot].data();
}

void prepare(PictureScaler* s, const PictureFit& fit, int width, int height);

// The picture drawn by the fit into `out` (rows `pitch` words apart).
void scale_words(PictureScaler& s, const PictureFit& fit, const Source& src, uint32_t* out, int pitch) {
    prepare(&s, fit, src.width, src.height);
    for (int y = 0; y < fit.height; ++y) {
        const ScaleTap& t = s.down[static_cast<size_t>(y)];
        uint32_t* line = out + static_cast<size_t>(y) * pitch;
        const uint32_t* a = scaled_row(s, src, t.a, t.b);
        if (!t.w) {
            std::memcpy(line, a, static_cast<size_t>(fit.width) * 4);
            continue;
        }
        const uint32_t* b = scaled_row(s, src, t.b, t.a);
        mix_rows(a, b, static_cast<uint32_t>(t.w), fit.width, line);
    }
}

// The tables for this fit and picture size, made again only when either changed.
void prepare(PictureScaler* s, const PictureFit& fit, int width, int height) {
    const bool same = s->source_w == width && s->source_h == height && s->fit.width == fit.width &&
                      s->fit.height == fit.height && s->fit.smooth == fit.smooth &&
                      s->fit.prescale_x == fit.prescale_x && s->fit.prescale_y == fit.prescale_y;
    s->row_of[0] = s->row_of[1] = -1;  // the picture itself is new
    if (same) return;
    s->fit = fit;
    s->source_w = width;
    s->source_h = height;
    picture_scale_taps(fit.smooth, fit.prescale_x, width, fit.width, &s->across);
    picture_scale_taps(fit.smooth, fit.prescale_y, height, fit.height, &s->down);
    for (auto& row : s->rows) row.assign(static_cast<size_t>(fit.width), 0);
    s->packed.assign(static_cast<size_t>(width), 0);
    s->across_a.resize(s->across.size());
    s->across_b.resize(s->across.size());
    for (size_t x = 0; x < s->across.size(); ++x) {
        s->across_a[x] = s->across[x].a;
        s->across_b[x] = s->across[x].b;
    }
    s->left.assign(static_cast<size_t>(fit.width), 0);
    s->right.assign(static_cast<size_t>(fit.width), 0);
    s->across_weights.resize(static_cast<size_t>(fit.width) * 4);
    for (size_t x = 0; x < s->across.size(); ++x)
        std::memset(&s->across_weights[4 * x], s->across[x].w, 4);
}

}  // namespace

bool picture_scale_named(const char* name, PictureScale* out) {
    for (const ScaleName& n : SCALE_NAMES)
        if (std::strcmp(n.name, name) == 0) {
            *out = n.mode;
            return true;
        }
    return false;
}

const char* picture_scale_name(PictureScale mode) {
    for (const ScaleName& n : SCALE_NAMES)
        if (n.mode == mode) return n.name;
    return "sharp";
}

PictureFit picture_fit_4_3(int area_w, int area_h) {
    area_w = std::max(area_w, 1);
    area_h = std::max(area_h, 1);
    // The whole height where the area is wider than 4:3, else the whole width (rounded).
    if (static_cast<int64_t>(area_w) * 3 >= static_cast<int64_t>(area_h) * 4)
        return centred(std::max(1, static_cast<int>((static_cast<int64_t>(area_h) * 8 + 3) / 6)), area_h, area_w,
                       area_h);
    return centred(area_w, std::max(1, static_cast<int>((static_cast<int64_t>(area_w) * 6 + 4) / 8)), area_w, area_h);
}

PixelShape pixel_shape_at_4_3(int width, int height) {
    // A pixel is 4/width of the screen across and 3/height of it down.
    const int64_t x = 4LL * height, y = 3LL * width;
    const int64_t g = std::gcd(x, y);
    return {static_cast<int>(x / g), static_cast<int>(y / g)};
}

PictureFit picture_fit(PictureScale mode, int picture_w, int picture_h, int area_w, int area_h) {
    picture_w = std::max(picture_w, 1);
    picture_h = std::max(picture_h, 1);
    if (mode == PictureScale::INTEGER) {
        // Whole factors a : b across and down that show the picture at 4:3 (its pixel shape), and
        // the largest multiple of them that fits.
        const PixelShape shape = pixel_shape_at_4_3(picture_w, picture_h);
        const int64_t a = shape.x, b = shape.y;
        const int64_t m = std::min(area_w / (a * picture_w), area_h / (b * picture_h));
        if (m >= 1) return centred(static_cast<int>(a * m * picture_w), static_cast<int>(b * m * picture_h), area_w, area_h);
        // Else square pixels, the largest whole multiple that fits.
        const int k = std::min(area_w / picture_w, area_h / picture_h);
        if (k >= 1) return centred(k * picture_w, k * picture_h, area_w, area_h);
        mode = PictureScale::SHARP;  // not even the picture itself fits
    }
    PictureFit fit = picture_fit_4_3(area_w, area_h);
    if (mode == PictureScale::SHARP) {
        fit.prescale_x = std::max(1, fit.width / picture_w);
        fit.prescale_y = std::max(1, fit.height / picture_h);
        fit.smooth = true;
    }
    return fit;
}

void picture_scale_taps(bool smooth, int prescale, int source, int count, std::vector<ScaleTap>* taps) {
    taps->resize(static_cast<size_t>(std::max(count, 0)));
    const int64_t span = static_cast<int64_t>(source) * std::max(prescale, 1);  // the prescaled size
    for (int i = 0; i < count; ++i) {
        ScaleTap& t = (*taps)[static_cast<size_t>(i)];
        if (!smooth) {
            // The source pixel under the output pixel's centre.
            t.a = t.b = static_cast<int>(std::min<int64_t>((2LL * i + 1) * source / (2LL * count), source - 1));
            t.w = 0;
            continue;
        }
        // The output pixel's centre on the prescaled picture, in 1/65536 of its pixels, less half
        // a pixel: between the prescaled pixels j and j + 1, at f.
        int64_t p = ((2LL * i + 1) * span * 65536) / (2LL * count) - 32768;
        p = std::clamp<int64_t>(p, 0, (span - 1) * 65536);
        const int64_t j = p >> 16, f = p & 0xFFFF;
        const int64_t next = std::min(j + 1, span - 1);
        t.a = static_cast<int>(j / prescale);
        t.b = static_cast<int>(next / prescale);
        t.w = t.a == t.b ? 0 : static_cast<int>((f + 128) >> 8);
        if (t.w == 0) t.b = t.a;
        if (t.w == 256) {
            t.a = t.b;
            t.w = 0;
        }
    }
}

void scale_picture(PictureScaler* scaler, const PictureFit& fit, const uint8_t* rgb, int width, int height,
                   uint32_t* out, int pitch) {
    scale_words(*scaler, fit, {rgb, width, height, width * 3, nullptr}, out, pitch);
}

void scale_indexed_picture(PictureScaler* scaler, const PictureFit& fit, const uint8_t* indices, int pitch,
                           const uint32_t* colours, int width, int height, uint32_t* out, int out_pitch) {
    scale_words(*scaler, fit, {indices, width, height, pitch, colours}, out, out_pitch);
}

void scale_picture_rgb(PictureScaler* scaler, const PictureFit& fit, const uint8_t* rgb, int width, int height,
                       uint8_t* out) {
    std::vector<uint32_t> words(static_cast<size_t>(fit.width) * fit.height);
    scale_words(*scaler, fit, {rgb, width, height, width * 3, nullptr}, words.data(), fit.width);
    for (size_t i = 0; i < words.size(); ++i, out += 3) {
        out[0] = static_cast<uint8_t>(words[i] >> 16);
        out[1] = static_cast<uint8_t>(words[i] >> 8);
        out[2] = static_cast<uint8_t>(words[i]);
    }
}
