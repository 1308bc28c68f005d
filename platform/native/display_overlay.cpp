// The OSD band and the help box, drawn into panels of ARGB pixels with the host's font; the
// software drawing puts them over the frame here, a graphics card through textures.
#include "platform/native/display_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/assets/font_ascii.h"

namespace {

// Colours, ARGB.
constexpr uint32_t BAND = 0xA8000000u;       // the OSD's band: black, about two thirds
constexpr uint32_t HELP_BOX = 0xD0000000u;   // the help's box: darker, for more text
constexpr uint32_t TEXT = 0xFFFFFFFFu;
constexpr uint32_t STATE_TEXT = 0xFFFFD868u;  // the second line: the state ("paused", "muted")
constexpr uint32_t BAR_TRACK = 0x70FFFFFFu;
constexpr uint32_t BAR_DONE = 0xFFFFFFFFu;
constexpr uint32_t PART_MARK = 0xFFFFC040u;

// The glyphs' rows as bits, made once from the drawn rows.
struct HostFont {
    uint8_t rows[95][8];
    HostFont() {
        for (int c = 0; c < 95; ++c)
            for (int y = 0; y < 8; ++y) {
                uint8_t bits = 0;
                for (int x = 0; x < 7; ++x)
                    if (font_ascii_rows[c][y][x] == '#') bits |= static_cast<uint8_t>(0x80 >> x);
                rows[c][y] = bits;
            }
    }
};
const HostFont& host_font() {
    static const HostFont font;
    return font;
}

// The eight rows of a printable character (32 to 126; others are drawn as '?'), the leftmost
// column in the top bit.
const uint8_t* overlay_glyph(char c) {
    const int code = static_cast<unsigned char>(c);
    return host_font().rows[code >= 32 && code < 127 ? code - 32 : '?' - 32];
}

// The scale of the host font for a window of that size: its glyphs are 8 × scale pixels.
int overlay_font_scale(int area_w, int area_h) { return std::max(1, std::min(area_h / 240, area_w / 320)); }

// The next character of UTF-8 text as one of the font's: a dash for the dashes, x for the
// multiplication sign, a blank for the no-break blanks, '?' for the rest.
char next_char(const char*& p) {
    const unsigned char c = static_cast<unsigned char>(*p++);
    if (c < 0x80) return c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    unsigned code = c >= 0xF0 ? c & 0x07 : c >= 0xE0 ? c & 0x0F : c & 0x1F;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) code = (code << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
    if (code == 0x2013 || code == 0x2014 || code == 0x2212) return '-';
    if (code == 0xD7) return 'x';
    if (code == 0xA0 || code == 0x202F || code == 0x2009) return ' ';
    return '?';
}

int text_length(const char* text) {
    int n = 0;
    for (const char* p = text; *p;) {
        next_char(p);
        ++n;
    }
    return n;
}

void fill(OverlayPanel& panel, int x, int y, int w, int h, uint32_t colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, panel.width), y1 = std::min(y + h, panel.height);
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* row = panel.pixels.data() + static_cast<size_t>(yy) * panel.width;
        std::fill(row + x0, row + std::max(x0, x1), colour);
    }
}

// Text at (x, y) in glyphs of 8 × scale pixels.
void draw_text(OverlayPanel& panel, int x, int y, int scale, const char* text, uint32_t colour) {
    for (const char* p = text; *p; x += 8 * scale) {
        const uint8_t* rows = overlay_glyph(next_char(p));
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx)
                if (rows[gy] & (0x80 >> gx)) fill(panel, x + gx * scale, y + gy * scale, scale, scale, colour);
    }
}

void size_panel(OverlayPanel& panel, int x, int y, int w, int h, uint32_t background) {
    panel.x = x;
    panel.y = y;
    panel.width = std::max(w, 0);
    panel.height = std::max(h, 0);
    panel.pixels.assign(static_cast<size_t>(panel.width) * panel.height, background);
    panel.shown = panel.width > 0 && panel.height > 0;
    ++panel.version;
}

bool same_osd(const ViewerOsd& a, const ViewerOsd& b) {
    if (a.position != b.position || a.part_count != b.part_count) return false;
    for (int i = 0; i < OSD_LINES; ++i)
        if (std::strncmp(a.lines[i], b.lines[i], OSD_LINE_CHARS) != 0) return false;
    for (int i = 0; i < std::clamp(a.part_count, 0, OSD_MAX_PARTS); ++i)
        if (a.part_starts[i] != b.part_starts[i]) return false;
    return true;
}

// The band: line 1 on the left, line 2 on the right of it or below, the bar under them.
void draw_osd(OverlayPanel& panel, const ViewerOsd& osd, int area_w, int area_h) {
    const int g = overlay_font_scale(area_w, area_h);
    const int pad = 4 * g, glyph = 8 * g;
    char line1[OSD_LINE_CHARS + 1], line2[OSD_LINE_CHARS + 1];
    std::memcpy(line1, osd.lines[0], OSD_LINE_CHARS);
    std::memcpy(line2, osd.lines[1], OSD_LINE_CHARS);
    line1[OSD_LINE_CHARS] = line2[OSD_LINE_CHARS] = 0;
    const int n1 = text_length(line1), n2 = text_length(line2);
    const bool beside = n2 == 0 || pad + (n1 + 2 + n2) * glyph + pad <= area_w;
    const int text_rows = beside ? 1 : 2;
    const int bar_y = pad + text_rows * glyph + (text_rows - 1) * g + pad;
    const int height = bar_y + 2 * g + pad;
    size_panel(panel, 0, area_h - height, area_w, height, BAND);
    draw_text(panel, pad, pad, g, line1, TEXT);
    if (n2) {
        const int x2 = beside ? area_w - pad - n2 * glyph : pad;
        draw_text(panel, x2, beside ? pad : pad + glyph + g, g, line2, STATE_TEXT);
    }
    // The bar: a thin track, the part of the show played, the parts' starts as marks across it.
    const int bar_x = pad, bar_w = area_w - 2 * pad;
    const float at = std::clamp(osd.position, 0.0f, 1.0f);
    fill(panel, bar_x, bar_y, bar_w, g, BAR_TRACK);
    fill(panel, bar_x, bar_y, static_cast<int>(std::lround(at * bar_w)), g, BAR_DONE);
    for (int i = 0; i < std::clamp(osd.part_count, 0, OSD_MAX_PARTS); ++i) {
        const float start = std::clamp(osd.part_starts[i], 0.0f, 1.0f);
        const int x = bar_x + static_cast<int>(std::lround(start * (bar_w - g)));
        fill(panel, x, bar_y - g, g, 3 * g, PART_MARK);
    }
}

// The help: a box in the middle, as large as the lines need at the OSD's scale or smaller.
void draw_help(OverlayPanel& panel, const char* const* help, int area_w, int area_h) {
    int lines = 0, longest = 0;
    for (const char* const* l = help; *l; ++l, ++lines) longest = std::max(longest, text_length(*l));
    const int cols = longest + 4, rows = lines + 2;  // two glyphs of margin across, a line down
    int g = overlay_font_scale(area_w, area_h);
    while (g > 1 && (cols * 8 * g > area_w * 19 / 20 || rows * 10 * g > area_h * 19 / 20)) --g;
    const int w = std::min(cols * 8 * g, area_w), h = std::min(rows * 10 * g, area_h);
    size_panel(panel, (area_w - w) / 2, (area_h - h) / 2, w, h, HELP_BOX);
    for (int i = 0; i < lines; ++i) draw_text(panel, 2 * 8 * g, (1 + i) * 10 * g + g, g, help[i], TEXT);
}

uint64_t help_hash(const char* const* help) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the lines and their ends
    for (const char* const* l = help; l && *l; ++l) {
        for (const char* p = *l; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
        h = (h ^ 0x100) * 1099511628211ull;
    }
    return h;
}

inline uint32_t blend(uint32_t dst, uint32_t src, uint32_t a) {  // a: 0..256
    const uint32_t v = 256 - a;
    const uint32_t rb = (((dst & 0xFF00FFu) * v + (src & 0xFF00FFu) * a + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t g = (((dst & 0x00FF00u) * v + (src & 0x00FF00u) * a + 0x008000u) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

void composite(const OverlayPanel& panel, float alpha, uint32_t* frame, int pitch, int w, int h) {
    if (!panel.shown || alpha <= 0) return;
    const uint32_t fade = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 256));
    const int x0 = std::max(panel.x, 0), y0 = std::max(panel.y, 0);
    const int x1 = std::min(panel.x + panel.width, w), y1 = std::min(panel.y + panel.height, h);
    for (int y = y0; y < y1; ++y) {
        uint32_t* out = frame + static_cast<size_t>(y) * pitch;
        const uint32_t* in = panel.pixels.data() + static_cast<size_t>(y - panel.y) * panel.width;
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = in[x - panel.x];
            const uint32_t a = ((p >> 24) * fade + 127) / 255;
            if (a) out[x] = blend(out[x], p, a);
        }
    }
}

}  // namespace

bool overlay_update(Overlay* overlay, const ViewerOsd* osd, const char* const* help, int area_w, int area_h) {
    Overlay& o = *overlay;
    bool changed = false;
    const bool resized = area_w != o.area_w || area_h != o.area_h;
    o.area_w = area_w;
    o.area_h = area_h;
    const bool osd_shown = osd && osd->alpha > 0;
    if (osd_shown != o.drawn_osd_shown || (osd_shown && (resized || !same_osd(*osd, o.drawn_osd)))) {
        if (osd_shown) {
            draw_osd(o.osd, *osd, area_w, area_h);
            o.drawn_osd = *osd;
        } else {
            o.osd.shown = false;
        }
        o.drawn_osd_shown = osd_shown;
        changed = true;
    }
    const float alpha = osd_shown ? std::min(osd->alpha, 1.0f) : 0.0f;
    if (alpha != o.osd_alpha) changed = true;
    o.osd_alpha = alpha;
    const uint64_t hash = help ? help_hash(help) : 0;
    if (help != o.drawn_help || hash != o.drawn_help_hash || (help && resized)) {
        if (help)
            draw_help(o.help, help, area_w, area_h);
        else
            o.help.shown = false;
        o.drawn_help = help;
        o.drawn_help_hash = hash;
        changed = true;
    }
    return changed;
}

void overlay_composite(const Overlay& overlay, uint32_t* frame, int pitch, int w, int h) {
    composite(overlay.osd, overlay.osd_alpha, frame, pitch, w, h);
    composite(overlay.help, 1.0f, frame, pitch, w, h);
}
