// The VGA: the DAC (ports 0x3C7, 0x3C8, 0x3C9), the input status register with its retrace bit
// (0x3DA), the surface the CRT scans out, and the picture of it taken once per refresh for the
// window, the recorder and the screenshots.
#include "platform/machine_state.h"

namespace vpc {

namespace {

// Turns the surface's palette indices into RGB through the DAC as it stands at this moment, so a
// palette change after this shows only in the next sample. Without a surface the previous sample
// stays as it was.
void take_sample() {
    Machine& m = M();
    if (!m.surface) return;
    const int w = m.surface_w, h = m.surface_h;
    uint8_t lut[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t v = m.dac[i * 3 + c] & 63;
            // Widens 6 bits to 8 by repeating the top two at the bottom, so full scale is reached:
            // 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
            lut[i][c] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    m.sample_rgb.resize(static_cast<size_t>(w) * h * 3);
    uint8_t* out = m.sample_rgb.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = m.surface + static_cast<size_t>(y) * m.surface_pitch;
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = lut[row[x]];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out += 3;
        }
    }
    m.sample_w = w;
    m.sample_h = h;
    m.have_sample = true;
    if (m.window) display_post_frame(m.sample_rgb.data(), w, h);
}

bool sample_needed(Nanos refresh) {
    Machine& m = M();
    if (m.window || recorder_active()) return true;
    if (m.shot_next >= m.shots.size()) return false;
    Nanos origin = m.show_origin.load();
    if (origin == NEVER) return false;
    Nanos shot_t = origin + from_seconds(m.shots[m.shot_next].at);
    // True from the refresh in which the next shot falls due, so the picture is ready before its
    // time comes. An overdue shot also passes.
    return shot_t < refresh_start(refresh + 1);
}

}  // namespace

void display_poll(Nanos t) {
    Machine& m = M();
    Nanos k = refresh_index(t);
    // However often this is polled, a refresh is sampled at most once; refreshes that pass between
    // two polls get no sample.
    if (k != m.last_sample_refresh) {
        m.last_sample_refresh = k;
        if (sample_needed(k)) take_sample();
        // An active recorder makes sample_needed true, so with a surface the frame handed over is
        // the one just taken.
        if (recorder_active()) {
            if (m.surface)
                recorder_add_frame(m.sample_rgb.data(), m.sample_w, m.sample_h);
            else
                recorder_add_frame(nullptr, 0, 0);
        }
    }
    Nanos origin = m.show_origin.load();
    if (origin != NEVER) write_due_shots(to_seconds(t - origin));
}

uint8_t vga_port_read(uint16_t port) {
    Machine& m = M();
    switch (port) {
        case 0x3C9: {
            uint8_t v = m.dac[m.dac_read * 3 + m.dac_read_part];
            // Three reads make one entry; after the third the index moves on, from 255 back to 0.
            if (++m.dac_read_part == 3) {
                m.dac_read_part = 0;
                m.dac_read = (m.dac_read + 1) & 255;
            }
            return v;
        }
        case 0x3DA: {
            Nanos t = now_ns();
            // On the real clock, a program waiting for retrace here also keeps the picture going.
            if (!m.virtual_clock) display_poll(t);
            return in_retrace(t) ? 0x09 : 0x00;
        }
        default:
            return 0xFF;
    }
}

void vga_port_write(uint16_t port, uint8_t value) {
    Machine& m = M();
    switch (port) {
        case 0x3C7:
            m.dac_read = value;
            m.dac_read_part = 0;
            break;
        case 0x3C8:
            m.dac_write = value;
            m.dac_write_part = 0;
            break;
        case 0x3C9:
            // Entry 5, part 2 lands in byte 17.
            m.dac[m.dac_write * 3 + m.dac_write_part] = value & 63;
            if (++m.dac_write_part == 3) {
                m.dac_write_part = 0;
                m.dac_write = (m.dac_write + 1) & 255;
            }
            break;
        default:
            break;
    }
}

}  // namespace vpc

using namespace vpc;

// Only the pointer is kept: the surface must stay valid until another call replaces it, since each
// sample reads it anew.
void machine_set_video_mode(int mode, const uint8_t* surface, int width, int height, int pitch) {
    Machine& m = M();
    m.video_mode.store(mode);
    m.surface = surface;
    m.surface_w = width;
    m.surface_h = height;
    m.surface_pitch = pitch;
    if (!surface) m.have_sample = false;
    if (m.window) display_set_mode(surface ? width : 0, surface ? height : 0);
}

uint8_t* machine_dac_entries() { return M().dac; }
const uint8_t* machine_dac() { return M().dac; }
int machine_video_mode() { return M().video_mode.load(); }

// The pointer leads into the live sample buffer, which the next sample overwrites and may move.
bool machine_last_display(const uint8_t** rgb, int* width, int* height) {
    Machine& m = M();
    if (!m.have_sample) return false;
    *rgb = m.sample_rgb.data();
    *width = m.sample_w;
    *height = m.sample_h;
    return true;
}
