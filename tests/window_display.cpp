// The native display in a real window under Xvfb (run by window_display_test.sh, which starts the
// server), read back by screenshots of the window (XGetImage): the scaling modes by the size of
// every source pixel of a pattern, drawn by the processor and by SDL's GL renderer; the fit of
// every picture size; the on-screen display and the help over the picture and never in F12's
// picture; an idle display presents nothing; the cursor hides; the window's first size. Then lumo
// itself: --scale and --window from its command line, the finale paused with F9, the window's
// picture against F12's.
//
// Usage: window_display [gtest options]
#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) are names in gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef LUMO_HAVE_XFIXES
#include <X11/extensions/Xfixes.h>
#endif
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/display.h"
#include "platform/host/png.h"
#include "platform/machine.h"
#include "platform/native/display_probe.h"
#include "platform/viewer/picture_scale.h"
#include "show/timeline.h"
#include "support/default_data.h"
#include "support/picture_bands.h"
#include "support/png_reader.h"
#include "support/test_machine.h"

extern char** environ;

namespace {

::Display* x_display() {
    static ::Display* d = XOpenDisplay(nullptr);
    return d;
}

// The window's pixels as RGB.
RgbImage grab(unsigned long window) {
    RgbImage image;
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_display(), window, &a) || a.map_state != IsViewable) return image;
    XImage* x = XGetImage(x_display(), window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = a.width;
    image.height = a.height;
    image.rgb.resize(static_cast<size_t>(a.width) * a.height * 3);
    auto shift_of = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    const int rs = shift_of(x->red_mask), gs = shift_of(x->green_mask), bs = shift_of(x->blue_mask);
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx) {
            const unsigned long p = XGetPixel(x, xx, y);
            uint8_t* o = &image.rgb[(static_cast<size_t>(y) * a.width + xx) * 3];
            o[0] = static_cast<uint8_t>((p & x->red_mask) >> rs);
            o[1] = static_cast<uint8_t>((p & x->green_mask) >> gs);
            o[2] = static_cast<uint8_t>((p & x->blue_mask) >> bs);
        }
    XDestroyImage(x);
    return image;
}

bool wait_until(const std::function<bool()>& done, int tries = 200, int ms = 25) {
    for (int i = 0; i < tries; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    return done();
}

// A screenshot once two in a row agree (the server has drawn what was presented).
RgbImage steady_grab(unsigned long window) {
    RgbImage last = grab(window);
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        RgbImage now = grab(window);
        if (!now.rgb.empty() && now.rgb == last.rgb) return now;
        last = std::move(now);
    }
    return last;
}

struct Size {
    int w, h;
};

std::string size_name(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// The display started with these settings, on the renderer named (null: as the display finds).
struct ShownDisplay {
    bool opened = false;
    ShownDisplay(PictureScale mode, Size window, const char* renderer, bool fullscreen = false) {
        if (renderer)
            ::setenv("SDL_RENDER_DRIVER", renderer, 1);
        else
            ::unsetenv("SDL_RENDER_DRIVER");
        DisplaySettings settings;
        settings.scale = mode;
        settings.window_w = window.w;
        settings.window_h = window.h;
        settings.fullscreen = fullscreen;
        opened = display_start(settings) == DisplayOpen::OPENED;
    }
    ~ShownDisplay() {
        display_overlay_fixture(false, nullptr, nullptr);
        display_stop();
        ::unsetenv("SDL_RENDER_DRIVER");
    }
    // Posts the picture and waits until a present has shown it; the probe after it.
    DisplayProbe show(const std::vector<uint8_t>& rgb, Size picture) {
        DisplayProbe before;
        display_probe(&before);
        display_set_mode(picture.w, picture.h);
        // The picture as the VGA hands it: the palette's indices and the colours, in the order
        // they first come.
        std::vector<uint8_t> indices(rgb.size() / 3), palette(768, 0);
        std::map<uint32_t, uint8_t> index_of;
        for (size_t i = 0; i < indices.size(); ++i) {
            const uint32_t c = uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
            auto [at, added] = index_of.emplace(c, static_cast<uint8_t>(index_of.size()));
            if (added) {
                EXPECT_LE(index_of.size(), 256u) << "a picture of the VGA has 256 colours at the most";
                std::memcpy(&palette[at->second * 3], &rgb[i * 3], 3);
            }
            indices[i] = at->second;
        }
        display_post_frame(indices.data(), picture.w, picture.w, picture.h, palette.data());
        DisplayProbe p;
        wait_until([&] {
            return display_probe(&p) && p.presents > before.presents && p.picture_w == picture.w &&
                   p.picture_h == picture.h;
        });
        return p;
    }
    // Waits for one more present than `before` had.
    DisplayProbe presented_after(const DisplayProbe& before) {
        DisplayProbe p;
        wait_until([&] { return display_probe(&p) && p.presents > before.presents; });
        return p;
    }
};

struct Drawing {
    const char* renderer;  // SDL_RENDER_DRIVER, or null
    const char* expect;    // the probe's drawing
};
// Xvfb has no direct rendering: the display finds the processor's drawing by itself. SDL's GL
// renderer on Mesa's software GL stands in for a graphics card.
const Drawing DRAWINGS[] = {{nullptr, "processor"}, {"opengl", "opengl"}};

void expect_same_fit(const PictureFit& a, const PictureFit& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.prescale_x, b.prescale_x);
    EXPECT_EQ(a.prescale_y, b.prescale_y);
    EXPECT_EQ(a.smooth, b.smooth);
}

// Every mode, on both drawings, for the show's picture sizes (and those of scenes to come) in a
// 4:3 window and a wide one: the picture at its fit, black around, and each source row's and
// column's size in the window as the mode promises.
TEST(WindowScaling, EverySourcePixelsSizeInTheWindow) {
    const Size pictures[] = {{320, 200}, {640, 480}, {640, 400}};
    for (const Drawing& drawing : DRAWINGS)
        for (PictureScale mode : {PictureScale::SHARP, PictureScale::INTEGER, PictureScale::NEAREST})
            for (Size window : {Size{960, 720}, Size{1280, 720}}) {
                const std::string where = std::string(picture_scale_name(mode)) + " in " + size_name(window) + ", " +
                                          drawing.expect;
                SCOPED_TRACE(where);
                ShownDisplay shown(mode, window, drawing.renderer);
                ASSERT_TRUE(shown.opened);
                bool there = true;
                for (Size picture : pictures)
                    for (Lines lines : {Lines::ROWS, Lines::COLUMNS}) {
                        if (!there) break;
                        const bool rows = lines == Lines::ROWS;
                        SCOPED_TRACE(size_name(picture) + (rows ? " rows" : " columns"));
                        const std::vector<uint8_t> pattern = band_pattern(picture.w, picture.h, lines);
                        const DisplayProbe probe = shown.show(pattern, picture);
                        if (drawing.renderer && std::strcmp(probe.drawing, drawing.expect) != 0) {
                            std::printf("%s: no %s renderer here (%s); not checked\n", where.c_str(), drawing.renderer,
                                        probe.drawing);
                            there = false;
                            continue;
                        }
                        ASSERT_STREQ(probe.drawing, drawing.expect);
                        EXPECT_EQ(probe.window_w, window.w);
                        EXPECT_EQ(probe.window_h, window.h);
                        // X11 has no high-DPI scale: what is drawn is the window's size.
                        EXPECT_EQ(probe.output_w, window.w);
                        EXPECT_EQ(probe.output_h, window.h);
                        const PictureFit fit = picture_fit(mode, picture.w, picture.h, probe.output_w, probe.output_h);
                        expect_same_fit(probe.fit, fit);
                        const RgbImage shot = steady_grab(probe.x11_window);
                        ASSERT_EQ(shot.width, window.w);
                        ASSERT_EQ(shot.height, window.h);
                        const Found found = find_pattern(shot);
                        EXPECT_EQ(found.x, fit.x);
                        EXPECT_EQ(found.y, fit.y);
                        EXPECT_EQ(found.w, fit.width);
                        EXPECT_EQ(found.h, fit.height);
                        EXPECT_TRUE(found.black_around);
                        const Bands b = pattern_bands(shot, fit.x, fit.y, fit.width, fit.height, lines,
                                                      rows ? picture.h : picture.w);
                        ASSERT_TRUE(b.walked);
                        const double scale = rows ? double(fit.height) / picture.h : double(fit.width) / picture.w;
                        if (mode == PictureScale::INTEGER) {
                            // Every source pixel the same whole size.
                            EXPECT_TRUE(b.whole);
                            EXPECT_EQ(b.smallest, scale);
                            EXPECT_EQ(b.largest, scale);
                        } else if (mode == PictureScale::SHARP) {
                            // No row taller than another by more than half a pixel, edges sharp.
                            EXPECT_LE(b.spread, 0.5) << b.smallest << " to " << b.largest;
                            if ((rows ? fit.prescale_y : fit.prescale_x) >= 2) {
                                EXPECT_LE(b.longest_mix, 2);
                            }
                        } else {
                            // Nearest, as before: whole pixels, rows of the two heights around the scale.
                            EXPECT_TRUE(b.whole);
                            EXPECT_GE(b.smallest, std::floor(scale));
                            EXPECT_LE(b.largest, std::ceil(scale));
                        }
                        if (!probe.gpu) {
                            // The processor draws exactly the plain function's pixels.
                            PictureScaler scaler;
                            std::vector<uint8_t> expected(static_cast<size_t>(fit.width) * fit.height * 3);
                            scale_picture_rgb(&scaler, fit, pattern.data(), picture.w, picture.h, expected.data());
                            bool same = true;
                            for (int y = 0; y < fit.height && same; ++y)
                                same = std::memcmp(&shot.rgb[(static_cast<size_t>(fit.y + y) * shot.width + fit.x) * 3],
                                                   &expected[static_cast<size_t>(y) * fit.width * 3],
                                                   static_cast<size_t>(fit.width) * 3) == 0;
                            EXPECT_TRUE(same);
                        }
                    }
            }
}

// A picture larger than the window (a scene at 1280×800 in 960×720) is brought down in every
// mode, at 4:3; in integer mode, where no whole multiple fits, as in sharp.
TEST(WindowScaling, APictureLargerThanTheWindow) {
    const Size picture{1280, 800}, window{960, 720};
    for (PictureScale mode : {PictureScale::SHARP, PictureScale::INTEGER, PictureScale::NEAREST}) {
        SCOPED_TRACE(picture_scale_name(mode));
        ShownDisplay shown(mode, window, nullptr);
        ASSERT_TRUE(shown.opened);
        const DisplayProbe probe = shown.show(band_pattern(picture.w, picture.h, Lines::ROWS), picture);
        EXPECT_EQ(probe.fit.width, 960);
        EXPECT_EQ(probe.fit.height, 720);
        EXPECT_EQ(probe.fit.smooth, mode != PictureScale::NEAREST);
        const Found found = find_pattern(steady_grab(probe.x11_window));
        EXPECT_EQ(found.w, 960);
        EXPECT_EQ(found.h, 720);
    }
}

// A mid grey picture, the OSD's fixture and the help's.
// How the window is drawn: a GL renderer on a graphics card, the processor where GL would run in
// software. The names of the software rasterisers as their GL_RENDERER strings give them, and
// hardware ones beside them.
TEST(WindowDrawing, SoftwareGlIsKnownByItsName) {
    const struct {
        const char* gl_renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"SwiftShader Device (Subzero) (0x0000C0DE)", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"GDI Generic", true},
        {"Microsoft Basic Render Driver", true},
        {"?", true},  // a GL that cannot say
        {"", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"Apple M1", false},
        {"virgl (Mesa Intel(R) Iris(R) Xe Graphics)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(display_gl_is_software(c.gl_renderer), c.software) << c.gl_renderer;
}

// Under Xvfb (no direct rendering) the display takes the processor by itself; SDL's GL renderer
// asked for by name runs there on Mesa's software GL, which the choice knows as software. The
// window asks for the screen's own resolution in both.
TEST(WindowDrawing, OnXvfbTheProcessorDrawsAndItsGlIsSoftware) {
    const Size picture{320, 200};
    for (const Drawing& drawing : DRAWINGS) {
        SCOPED_TRACE(drawing.expect);
        ShownDisplay shown(PictureScale::SHARP, {960, 720}, drawing.renderer);
        ASSERT_TRUE(shown.opened);
        const DisplayProbe probe = shown.show(std::vector<uint8_t>(320 * 200 * 3, 99), picture);
        EXPECT_TRUE(probe.high_dpi);
        if (!drawing.renderer) {
            EXPECT_STREQ(probe.drawing, "processor");
            EXPECT_FALSE(probe.gpu);
            EXPECT_STREQ(probe.gl_renderer, "");
        } else if (std::strcmp(probe.drawing, "opengl") == 0) {
            EXPECT_TRUE(probe.gpu);
            std::printf("GL here: %s\n", probe.gl_renderer);
            EXPECT_STRNE(probe.gl_renderer, "");
            EXPECT_TRUE(display_gl_is_software(probe.gl_renderer)) << probe.gl_renderer;
        } else {
            std::printf("no opengl renderer here (%s); not checked\n", probe.drawing);
        }
    }
}

std::vector<uint8_t> grey(Size s) { return std::vector<uint8_t>(static_cast<size_t>(s.w) * s.h * 3, 128); }
ViewerOsd osd_fixture(float alpha) {
    ViewerOsd osd;
    osd.alpha = alpha;
    std::snprintf(osd.lines[0], OSD_LINE_CHARS, "1:23.45 / 2:45.86  scene 1");
    std::snprintf(osd.lines[1], OSD_LINE_CHARS, "paused");
    osd.position = 0.5f;
    osd.part_count = 4;
    const float starts[] = {0, 0.2f, 0.5f, 0.8f};
    std::copy(std::begin(starts), std::end(starts), osd.part_starts);
    osd.redraw_after_ms = 40;
    return osd;
}
const char* const HELP[] = {"The show's keys:", "  Esc        end the show", "",
                            "The viewer's keys:", "  F1         this help", nullptr};

struct Diff {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // the rectangle of the pixels that differ
    long count = 0;
};
Diff diff(const RgbImage& a, const RgbImage& b) {
    Diff d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) == 0) continue;
            ++d.count;
            d.x0 = std::min(d.x0, x), d.y0 = std::min(d.y0, y), d.x1 = std::max(d.x1, x), d.y1 = std::max(d.y1, y);
        }
    return d;
}
int count_colour(const RgbImage& a, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint8_t* p = &a.rgb[(static_cast<size_t>(y) * a.width + x) * 3];
            n += p[0] == r && p[1] == g && p[2] == b;
        }
    return n;
}
uint8_t at(const RgbImage& a, int x, int y) { return a.rgb[(static_cast<size_t>(y) * a.width + x) * 3]; }

// The OSD: a translucent band along the window's foot, over the whole width, with the first line
// in white on the left, the state on the right, the progress bar; fading with the model's alpha;
// the help a box in the middle. Nothing else of the window changes, and F12 saves the picture
// without them. On both drawings.
TEST(WindowOverlay, TheBandTheFadeAndTheHelp) {
    const Size picture{320, 200}, window{960, 720};
    for (const Drawing& drawing : DRAWINGS) {
        SCOPED_TRACE(drawing.expect);
        ShownDisplay shown(PictureScale::SHARP, window, drawing.renderer);
        ASSERT_TRUE(shown.opened);
        DisplayProbe probe = shown.show(grey(picture), picture);
        if (std::strcmp(probe.drawing, drawing.expect) != 0) continue;
        const RgbImage bare = steady_grab(probe.x11_window);
        ASSERT_EQ(bare.width, window.w);

        ViewerOsd osd = osd_fixture(1);
        display_overlay_fixture(true, &osd, nullptr);
        probe = shown.presented_after(probe);
        const RgbImage full = steady_grab(probe.x11_window);
        const Diff band = diff(bare, full);
        ASSERT_GT(band.count, 0);
        EXPECT_EQ(band.x0, 0);
        EXPECT_EQ(band.x1, window.w - 1);
        EXPECT_EQ(band.y1, window.h - 1);
        EXPECT_GT(band.y0, window.h * 3 / 4);  // a band, not a cover
        // Translucent: the grey shows through, darker.
        const uint8_t under = at(full, window.w - 2, band.y0 + 1);
        EXPECT_GT(under, 20);
        EXPECT_LT(under, 100);
        // The first line in white on the left half, the state in its colour on the right.
        EXPECT_GT(count_colour(full, 0, band.y0, window.w / 2, window.h - 1, 255, 255, 255), 200);
        EXPECT_GT(count_colour(full, window.w / 2, band.y0, window.w - 1, window.h - 1, 0xFF, 0xD8, 0x68), 50);

        // Half faded: the band between the bare picture and the full band.
        osd.alpha = 0.5f;
        display_overlay_fixture(true, &osd, nullptr);
        probe = shown.presented_after(probe);
        const RgbImage half = steady_grab(probe.x11_window);
        const uint8_t half_under = at(half, window.w - 2, band.y0 + 1);
        EXPECT_GT(half_under, under + 20);
        EXPECT_LT(half_under, 128 - 20);
        EXPECT_EQ(diff(bare, half).y0, band.y0);

        // F12 while it shows: the picture as the show gave it.
        char folder[] = "/tmp/lumo-window-f12-XXXXXX";
        ASSERT_TRUE(::mkdtemp(folder));
        char previous[4096];
        ASSERT_TRUE(::getcwd(previous, sizeof previous));
        ASSERT_EQ(::chdir(folder), 0);
        const std::string key = "xdotool key --window " + std::to_string(probe.x11_window) + " F12";
        ASSERT_EQ(std::system(key.c_str()), 0);
        std::string saved;
        wait_until([&] {
            DIR* dir = ::opendir(".");
            while (dirent* e = dir ? ::readdir(dir) : nullptr)
                if (std::strstr(e->d_name, ".png") && !std::strstr(e->d_name, ".tmp")) saved = e->d_name;
            if (dir) ::closedir(dir);
            return !saved.empty();
        });
        RgbImage f12;
        ASSERT_TRUE(read_png_rgb(saved, &f12)) << saved;
        EXPECT_EQ(f12.width, picture.w);
        EXPECT_EQ(f12.rgb, grey(picture));
        std::remove(saved.c_str());
        ASSERT_EQ(::chdir(previous), 0);
        ::rmdir(folder);

        // The help: a box in the middle, with the OSD gone.
        display_overlay_fixture(true, nullptr, HELP);
        probe = shown.presented_after(probe);
        const RgbImage help = steady_grab(probe.x11_window);
        const Diff box = diff(bare, help);
        ASSERT_GT(box.count, 0);
        EXPECT_GT(box.x0, 0);
        EXPECT_LT(box.x1, window.w - 1);
        EXPECT_GT(box.y0, 0);
        EXPECT_LT(box.y1, window.h - 1);
        EXPECT_NEAR((box.x0 + box.x1) / 2, window.w / 2, 2);
        EXPECT_NEAR((box.y0 + box.y1) / 2, window.h / 2, 2);
        EXPECT_GT(count_colour(help, box.x0, box.y0, box.x1, box.y1, 255, 255, 255), 200);

        // Nothing: the picture as it was.
        display_overlay_fixture(true, nullptr, nullptr);
        probe = shown.presented_after(probe);
        EXPECT_EQ(diff(bare, steady_grab(probe.x11_window)).count, 0);
    }
}

// Idle: with nothing new (no picture, the OSD as it was, though it asks to be looked at again)
// the display presents nothing; a change is presented at once.
TEST(WindowOverlay, AnIdleDisplayPresentsNothing) {
    const Size picture{320, 200};
    ShownDisplay shown(PictureScale::SHARP, {960, 720}, nullptr);
    ASSERT_TRUE(shown.opened);
    DisplayProbe probe = shown.show(grey(picture), picture);
    const ViewerOsd osd = osd_fixture(0.8f);
    display_overlay_fixture(true, &osd, nullptr);
    probe = shown.presented_after(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display_probe(&probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    DisplayProbe later;
    display_probe(&later);
    EXPECT_EQ(later.presents, probe.presents);
    display_overlay_fixture(true, nullptr, nullptr);
    later = shown.presented_after(later);
    EXPECT_EQ(later.presents, probe.presents + 1);
}

#ifdef LUMO_HAVE_XFIXES
// Whether the cursor the server shows has any pixel that is not transparent.
bool cursor_visible() {
    XFixesCursorImage* c = XFixesGetCursorImage(x_display());
    if (!c) return true;
    bool any = false;
    for (int i = 0; i < c->width * c->height; ++i) any = any || (c->pixels[i] >> 24) != 0;
    XFree(c);
    return any;
}
#endif

// The cursor: shown when the mouse moves over the window, hidden a second after it stops, and
// hidden in fullscreen however it moves.
TEST(WindowCursor, HiddenWhenStillAndInFullscreen) {
    const Size picture{320, 200};
    {
        ShownDisplay shown(PictureScale::SHARP, {960, 720}, nullptr);
        ASSERT_TRUE(shown.opened);
        const DisplayProbe probe = shown.show(grey(picture), picture);
        const std::string move = "xdotool mousemove --window " + std::to_string(probe.x11_window) + " ";
        ASSERT_EQ(std::system((move + "400 300").c_str()), 0);
        DisplayProbe p;
        ASSERT_TRUE(wait_until([&] { return display_probe(&p) && !p.cursor_hidden; }, 40));
#ifdef LUMO_HAVE_XFIXES
        EXPECT_TRUE(cursor_visible());
#endif
        ASSERT_TRUE(wait_until([&] { return display_probe(&p) && p.cursor_hidden; }, 100));
#ifdef LUMO_HAVE_XFIXES
        EXPECT_TRUE(wait_until([] { return !cursor_visible(); }, 40));
#endif
        ASSERT_EQ(std::system((move + "500 400").c_str()), 0);
        EXPECT_TRUE(wait_until([&] { return display_probe(&p) && !p.cursor_hidden; }, 40));
    }
    ShownDisplay full(PictureScale::SHARP, {960, 720}, nullptr, true);
    ASSERT_TRUE(full.opened);
    const DisplayProbe probe = full.show(grey(picture), picture);
    // Fullscreen fills the screen (Xvfb's 1280x1024), the picture at 4:3 in it.
    EXPECT_EQ(probe.output_w, 1280);
    EXPECT_EQ(probe.output_h, 1024);
    EXPECT_EQ(probe.fit.width * 3, probe.fit.height * 4);
    const std::string move = "xdotool mousemove --window " + std::to_string(probe.x11_window) + " 300 300";
    ASSERT_EQ(std::system(move.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    DisplayProbe p;
    display_probe(&p);
    EXPECT_TRUE(p.cursor_hidden);
#ifdef LUMO_HAVE_XFIXES
    EXPECT_FALSE(cursor_visible());
#endif
}

// ---- lumo itself --------------------------------------------------------------------------------

struct Lumo {
    pid_t pid = -1;
    // lumo with those arguments in `folder` (its output in out.txt and err.txt there), or another
    // program.
    explicit Lumo(const std::vector<std::string>& args, const std::string& folder,
                  const std::string& program = std::string(LUMO_BIN_DIR) + "/lumo") {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, (folder + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (folder + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Lumo() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status;
            ::waitpid(pid, &status, 0);
        }
    }
    // Waits for its end (a bounded time); its exit status, or -1.
    int wait_for_end(int seconds) {
        int status = 0;
        const bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds * 10, 100);
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The top-level window whose name begins with "Lumo", or 0.
unsigned long find_lumo_window() {
    ::Window root = DefaultRootWindow(x_display()), parent, *children = nullptr;
    unsigned int n = 0;
    unsigned long found = 0;
    if (!XQueryTree(x_display(), root, &root, &parent, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a;
        if (XFetchName(x_display(), children[i], &name) && name && std::strncmp(name, "Lumo", 4) == 0 &&
            XGetWindowAttributes(x_display(), children[i], &a) && a.map_state == IsViewable)
            found = children[i];
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

std::string window_name(unsigned long window) {
    char* name = nullptr;
    std::string s;
    if (XFetchName(x_display(), window, &name) && name) s = name;
    if (name) XFree(name);
    return s;
}

// lumo's own options: the finale (640×480) paused in an 800×600 window; what the window shows in
// the picture's place is F12's picture scaled by the mode, black around.
TEST(LumoWindow, ScaleAndWindowFromTheCommandLine) {
    for (PictureScale mode : {PictureScale::INTEGER, PictureScale::SHARP}) {
        SCOPED_TRACE(picture_scale_name(mode));
        const std::string folder = make_temp_dir();
        Lumo lumo({"--data", LUMO_DEFAULT_DATA_DIR, "--sound", "none", "--from", "finale", "--scale",
                   picture_scale_name(mode), "--window", "800x600"},
                  folder);
        ASSERT_GT(lumo.pid, 0);
        unsigned long window = 0;
        ASSERT_TRUE(wait_until([&] { return (window = find_lumo_window()) != 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string keys = "xdotool key --window " + std::to_string(window) + " ";
        ASSERT_EQ(std::system((keys + "F9").c_str()), 0);
        ASSERT_TRUE(wait_until([&] { return window_name(window).find("paused") != std::string::npos; }))
            << window_name(window);
        ASSERT_EQ(std::system((keys + "F12").c_str()), 0);
        std::string saved;
        ASSERT_TRUE(wait_until([&] {
            DIR* dir = ::opendir(folder.c_str());
            while (dirent* e = dir ? ::readdir(dir) : nullptr)
                if (std::strncmp(e->d_name, "lumo-", 5) == 0 && !std::strstr(e->d_name, ".tmp")) saved = e->d_name;
            if (dir) ::closedir(dir);
            return !saved.empty();
        }));
        RgbImage picture;
        ASSERT_TRUE(read_png_rgb(folder + "/" + saved, &picture));
        ASSERT_EQ(picture.width, 640);
        // F9 and F12 are viewer keys: the on-screen display shows over the picture and fades out
        // about 2.5 s later.
        std::this_thread::sleep_for(std::chrono::milliseconds(2800));
        const RgbImage shot = steady_grab(window);
        ASSERT_EQ(shot.width, 800);
        ASSERT_EQ(shot.height, 600);
        const PictureFit fit = picture_fit(mode, 640, 480, 800, 600);
        PictureScaler scaler;
        std::vector<uint8_t> expected(static_cast<size_t>(fit.width) * fit.height * 3);
        scale_picture_rgb(&scaler, fit, picture.rgb.data(), 640, 480, expected.data());
        long differ = 0, outside = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
                if (x < fit.x || y < fit.y || x >= fit.x + fit.width || y >= fit.y + fit.height) {
                    outside += p[0] || p[1] || p[2];
                    continue;
                }
                differ += std::memcmp(p, &expected[(static_cast<size_t>(y - fit.y) * fit.width + x - fit.x) * 3], 3) != 0;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(outside, 0);
        if (mode == PictureScale::INTEGER) {
            EXPECT_EQ(fit.width, 640);  // the finale at its own size
        }
        // The show ends on Esc's press: xdotool then fails to send the release to a window that
        // is gone, and the release is sent again below.
        if (std::system((keys + "Escape 2>/dev/null").c_str()) != 0) std::printf("(Esc ended the window)\n");
        int status = 0;
        ASSERT_TRUE(wait_until([&] { return ::waitpid(lumo.pid, &status, WNOHANG) == lumo.pid; }));
        lumo.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (std::system("xdotool keyup Escape 2>/dev/null") != 0) std::printf("xdotool keyup failed\n");
    }
}

// What the window test's own process runs as the show with the OSD and the help drawn over it
// from the fixture (main below): the show on the virtual clock in a window, screenshots at the
// times given, into the folder given.
const char* const SHOW_WITH_OSD = "--show-with-osd";

std::string read_text(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The OSD over the show: runs of the show in a window with the OSD and the help always shown
// (drawn over the pictures it presents, as the display's probe counts) take the same --shot-at pictures as a headless
// run, at a title card, in the first 3D scene and in the finale; and over those pictures the OSD's
// band covers only the window's foot, the picture above it as the mode draws it. With
// LUMO_WINDOW_SHOTS set to a folder, the window's pictures are written there to be looked at.
TEST(LumoWindow, TheOsdIsOverTheShowAndNeverInItsShots) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const std::string headless = make_temp_dir();
    {
        Lumo lumo({"--data", LUMO_DEFAULT_DATA_DIR, "--headless", "--fast", "--shot-at", "7.5,40.5,160"}, headless);
        ASSERT_EQ(lumo.wait_for_end(300), 0) << read_text(headless + "/err.txt");
    }
    // Each run in a window ends soon after its shots (the finale's starts just before it).
    const struct {
        const char* from;
        const char* times;
        const char* keys;
        std::vector<const char*> names;
    } runs[] = {
        {"0", "7.5,40.5", "41:esc", {"shot-0007.50.png", "shot-0040.50.png"}},
        {"159", "160", "165:esc", {"shot-0160.00.png"}},
    };
    const char* keep = std::getenv("LUMO_WINDOW_SHOTS");
    for (const auto& run : runs) {
        SCOPED_TRACE(run.times);
        const std::string windowed = make_temp_dir();
        {
            Lumo shown({SHOW_WITH_OSD, windowed, run.from, run.times, run.keys}, windowed, "/proc/self/exe");
            ASSERT_GT(shown.pid, 0);
            ASSERT_EQ(shown.wait_for_end(300), 0) << read_text(windowed + "/err.txt");
        }
        // The show's pictures were presented with the OSD over them.
        EXPECT_GT(std::atol(read_text(windowed + "/overlay-presents").c_str()), 0) << "no OSD drawn in the window";
        for (const char* name : run.names) {
            SCOPED_TRACE(name);
            RgbImage a, b;
            ASSERT_TRUE(read_png_rgb(headless + "/" + name, &a));
            ASSERT_TRUE(read_png_rgb(windowed + "/" + name, &b));
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.height, b.height);
            EXPECT_TRUE(a.rgb == b.rgb) << "the window's run took another picture";

            // The picture in the window with the OSD over it.
            const Size picture{a.width, a.height}, window{960, 720};
            ShownDisplay shown(PictureScale::SHARP, window, nullptr);
            ASSERT_TRUE(shown.opened);
            const ViewerOsd osd = osd_fixture(1);
            display_overlay_fixture(true, &osd, nullptr);
            const DisplayProbe probe = shown.show(a.rgb, picture);
            const RgbImage shot = steady_grab(probe.x11_window);
            ASSERT_EQ(shot.width, window.w);
            const PictureFit& fit = probe.fit;
            PictureScaler scaler;
            std::vector<uint8_t> expected(static_cast<size_t>(fit.width) * fit.height * 3);
            scale_picture_rgb(&scaler, fit, a.rgb.data(), picture.w, picture.h, expected.data());
            // The band's top: the highest row where the window differs from the picture as drawn.
            int band_top = fit.y + fit.height;
            for (int y = fit.y + fit.height - 1; y >= fit.y; --y) {
                const bool same = std::memcmp(&shot.rgb[(static_cast<size_t>(y) * shot.width + fit.x) * 3],
                                              &expected[static_cast<size_t>(y - fit.y) * fit.width * 3],
                                              static_cast<size_t>(fit.width) * 3) == 0;
                if (!same) band_top = y;
            }
            EXPECT_GT(band_top, window.h * 3 / 4) << "the picture is covered above the foot";
            EXPECT_GT(count_colour(shot, 0, band_top, window.w / 2, window.h - 1, 255, 255, 255), 200);
            if (keep) {
                const std::string out = std::string(keep) + "/window-osd-" + name;
                EXPECT_TRUE(write_png_rgb(out.c_str(), shot.rgb.data(), shot.width, shot.height)) << out;
                // And the help over it.
                display_overlay_fixture(true, &osd, HELP);
                const RgbImage help = steady_grab(shown.presented_after(probe).x11_window);
                const std::string with_help = std::string(keep) + "/window-help-" + name;
                EXPECT_TRUE(write_png_rgb(with_help.c_str(), help.rgb.data(), help.width, help.height)) << with_help;
            }
        }
    }
}

}  // namespace

// Under ThreadSanitizer: Mesa's software GL (the GL renderer's tests above) runs threads of its
// own, uninstrumented, whose locks ThreadSanitizer sees only in part.
extern "C" const char* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }

// The show on the virtual clock in a window from show time `from`, with the fixture's OSD and
// help over it, screenshots at `times` into `folder`, the keys given; it ends the process as the
// show does.
[[noreturn]] void run_show_with_osd(const char* folder, const char* from, const char* times, const char* keys) {
    const ViewerOsd osd = osd_fixture(1);
    display_overlay_fixture(true, &osd, HELP);
    MachineOptions options;
    options.data_dir = LUMO_DEFAULT_DATA_DIR;
    options.fast = true;
    options.shot_at = times;
    options.shot_dir = folder;
    options.from = from;
    options.keys = keys;
    char error[256];
    if (!machine_check_options(options, error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(2);
    }
    // How many presents had the overlay over the picture, written down as it grows (the show ends
    // the process where it stands).
    std::thread([folder] {
        uint64_t written = 0;
        for (;;) {
            DisplayProbe p;
            if (display_probe(&p) && p.overlay_presents > written) {
                written = p.overlay_presents;
                const std::string path = std::string(folder) + "/overlay-presents";
                if (FILE* f = std::fopen((path + ".tmp").c_str(), "w")) {
                    std::fprintf(f, "%llu\n", static_cast<unsigned long long>(written));
                    std::fclose(f);
                    std::rename((path + ".tmp").c_str(), path.c_str());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }).detach();
    machine_start(options);
    show_main();
}

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], SHOW_WITH_OSD) == 0) run_show_with_osd(argv[2], argv[3], argv[4], argv[5]);
    XInitThreads();
    testing::InitGoogleTest(&argc, argv);
    if (!x_display()) {
        std::printf("skipped: no X display\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}
