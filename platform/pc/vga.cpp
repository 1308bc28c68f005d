// The VGA: the DAC (ports 0x3C7, 0x3C8, 0x3C9), the input status register with its retrace bit
// (0x3DA), the surface the CRT scans out, and the picture of it taken once per refresh for the
// window (the palette's indices and the colours) and the screenshots (RGB); the recorder's feed
// is handed that picture and its colours at every refresh. The picture is the surface, or the
// finer frame of a 3D scene that the show handed with the frame that the screen memory still
// holds (hand_finer_frame): the same frame, N×320 by N×200.
#include <cstring>

#include "platform/host/display.h"
#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"

namespace vpc {

namespace {

// What the CRT shows at a refresh: the surface, or, in a mode of 320×200, the finer frame that
// came with the frame the screen memory still holds.
struct Scanned {
    const uint8_t* pixels;
    int pitch, w, h;
};

// Whether the screen memory holds the frame that `screen` kept (rows of surface_w bytes).
bool surface_holds(const Vga& v, const std::vector<uint8_t>& screen) {
    if (screen.size() != static_cast<size_t>(v.surface_w) * v.surface_h) return false;
    const uint8_t* kept = screen.data();
    for (int y = 0; y < v.surface_h; ++y, kept += v.surface_w)
        if (std::memcmp(v.surface + static_cast<size_t>(y) * v.surface_pitch, kept, v.surface_w) != 0) return false;
    return true;
}

Scanned scanned() {
    const Vga& v = M().vga;
    if (v.finer_held && surface_holds(v, v.finer_screen)) return {v.finer.data(), v.finer_w, v.finer_w, v.finer_h};
    return {v.surface, v.surface_pitch, v.surface_w, v.surface_h};
}

// True if the picture and the DAC hold what the last picture was taken from.
bool same_picture(const Scanned& p) {
    const Vga& v = M().vga;
    if (!v.have_sample || !v.sample_known || v.sample_w != p.w || v.sample_h != p.h) return false;
    if (std::memcmp(v.dac, v.sample_dac, sizeof v.dac) != 0) return false;
    const uint8_t* seen = v.sample_pixels.data();
    for (int y = 0; y < p.h; ++y, seen += p.w)
        if (std::memcmp(p.pixels + static_cast<size_t>(y) * p.pitch, seen, p.w) != 0) return false;
    return true;
}

void remember_picture(const Scanned& p) {
    Vga& v = M().vga;
    v.sample_known = true;
    std::memcpy(v.sample_dac, v.dac, sizeof v.dac);
    v.sample_pixels.resize(static_cast<size_t>(p.w) * p.h);
    uint8_t* seen = v.sample_pixels.data();
    for (int y = 0; y < p.h; ++y, seen += p.w) std::memcpy(seen, p.pixels + static_cast<size_t>(y) * p.pitch, p.w);
}

// The DAC's colours at eight bits a channel (its six repeated into the two low bits).
void dac_to_rgb(const uint8_t* dac, uint8_t* rgb) {
    for (int i = 0; i < 768; ++i) {
        const uint8_t e = dac[i] & 63;
        rgb[i] = static_cast<uint8_t>((e << 2) | (e >> 4));
    }
}

// The remembered picture as RGB in its colours `rgb` (the DAC's, which it was taken with), for
// the screenshots. Each colour is kept as four bytes, R, G, B
// and one more: a pixel is stored as four, the next pixel's store overwriting the fourth, so that
// every pixel is one store (the last pixel, which has no next, stores its three).
void make_sample_rgb(Vga& v, const uint8_t* rgb) {
    uint8_t lut[256][4];
    for (int i = 0; i < 256; ++i) {
        std::memcpy(lut[i], rgb + i * 3, 3);
        lut[i][3] = 0;
    }
    const size_t n = static_cast<size_t>(v.sample_w) * v.sample_h;
    v.sample_rgb.resize(n * 3);
    uint8_t* out = v.sample_rgb.data();
    const uint8_t* in = v.sample_pixels.data();
    for (size_t i = 0; i + 1 < n; ++i, out += 3) std::memcpy(out, lut[in[i]], 4);
    if (n) std::memcpy(out, lut[in[n - 1]], 3);
    v.sample_rgb_made = true;
}

// Takes the picture the CRT shows now: the window gets it, as the palette's indices and the DAC's
// colours (`palette`), only if it is a new one; a screenshot due (`for_shot`) gets it as RGB.
void take_sample(const Scanned& p, const uint8_t* palette, bool for_shot) {
    Machine& m = M();
    Vga& v = m.vga;
    if (!same_picture(p)) {
        remember_picture(p);
        v.sample_w = p.w;
        v.sample_h = p.h;
        v.have_sample = true;
        v.sample_rgb_made = false;
        if (m.window) display_post_frame(p.pixels, p.pitch, p.w, p.h, palette);
    }
    if (for_shot && !v.sample_rgb_made) make_sample_rgb(v, palette);
}

}  // namespace

void vga_scan_out(Nanos now) {
    Machine& m = M();
    Vga& v = m.vga;
    if (seeking()) return;  // nothing is shown, recorded or taken before the moment sought
    Nanos k = refresh_index(now);
    if (k == v.last_sample_refresh) return;
    v.last_sample_refresh = k;
    if (!v.surface) {
        if (recording_active()) recording_add_frame(nullptr, 0, 0, 0, nullptr);
        return;
    }
    const Scanned p = scanned();
    const bool shot_due = next_shot_time() < refresh_start(k + 1);
    const bool recording = recording_active();
    if (!m.window && !shot_due && !recording) return;
    uint8_t palette[768];
    dac_to_rgb(v.dac, palette);
    if (m.window || shot_due) take_sample(p, palette, shot_due);
    if (recording) recording_add_frame(p.pixels, p.pitch, p.w, p.h, palette);
}

void vga_frame_moved() {
    Vga& v = M().vga;
    v.finer_held = v.finer_handed;
    if (!v.finer_handed) return;
    v.finer_handed = false;
    std::swap(v.finer, v.finer_next);
    v.finer_w = v.finer_next_w;
    v.finer_h = v.finer_next_h;
    v.finer_screen.resize(static_cast<size_t>(v.surface_w) * v.surface_h);
    uint8_t* kept = v.finer_screen.data();
    for (int y = 0; y < v.surface_h; ++y, kept += v.surface_w)
        std::memcpy(kept, v.surface + static_cast<size_t>(y) * v.surface_pitch, v.surface_w);
}

uint8_t vga_port_read(uint16_t port) {
    Vga& v = M().vga;
    switch (port) {
        case 0x3C9: {
            uint8_t e = v.dac[v.dac_read * 3 + v.dac_read_part];
            if (++v.dac_read_part == 3) {
                v.dac_read_part = 0;
                v.dac_read = (v.dac_read + 1) & 255;
            }
            return e;
        }
        case 0x3DA:
            return in_retrace(clock_now()) ? 0x09 : 0x00;
        default:
            return 0xFF;
    }
}

void vga_port_write(uint16_t port, uint8_t value) {
    Vga& v = M().vga;
    switch (port) {
        case 0x3C7:
            v.dac_read = value;
            v.dac_read_part = 0;
            break;
        case 0x3C8:
            v.dac_write = value;
            v.dac_write_part = 0;
            break;
        case 0x3C9:
            v.dac[v.dac_write * 3 + v.dac_write_part] = value & 63;
            if (++v.dac_write_part == 3) {
                v.dac_write_part = 0;
                v.dac_write = (v.dac_write + 1) & 255;
            }
            break;
        default:
            break;
    }
}

void vga_reset() { M().vga = Vga{}; }

}  // namespace vpc

using namespace vpc;

void machine_set_video_mode(int mode, const uint8_t* surface, int width, int height, int pitch) {
    Machine& m = M();
    Vga& v = m.vga;
    v.video_mode = mode;
    v.surface = surface;
    v.surface_w = width;
    v.surface_h = height;
    v.surface_pitch = pitch;
    if (!surface) v.have_sample = false;
    v.sample_known = false;
    v.finer_handed = v.finer_held = false;
    if (m.window && !seeking()) display_set_mode(surface ? width : 0, surface ? height : 0);
}

void vpc::vga_show_on_display() {
    Machine& m = M();
    const Vga& v = m.vga;
    if (m.window) display_set_mode(v.surface ? v.surface_w : 0, v.surface ? v.surface_h : 0);
}

void hand_finer_frame(const uint8_t* pixels, int width, int height) {
    Vga& v = M().vga;
    v.finer_handed = width > 0 && height > 0 && width <= FINER_FRAME_MAX_W && height <= FINER_FRAME_MAX_H;
    if (!v.finer_handed) return;
    v.finer_next.assign(pixels, pixels + static_cast<size_t>(width) * height);
    v.finer_next_w = width;
    v.finer_next_h = height;
}

uint8_t* machine_dac_entries() { return M().vga.dac; }
const uint8_t* machine_dac() { return M().vga.dac; }
int machine_video_mode() { return M().vga.video_mode; }

bool machine_last_display(const uint8_t** rgb, int* width, int* height) {
    const Vga& v = M().vga;
    if (!v.have_sample) return false;
    *rgb = v.sample_rgb.data();
    *width = v.sample_w;
    *height = v.sample_h;
    return true;
}
