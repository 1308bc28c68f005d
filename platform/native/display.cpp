// The host display: an SDL2 window on its own thread that shows the pictures the virtual CRT
// takes at 4:3, scaled as the viewer chose (platform/viewer/picture_scale.h), with the viewer's
// on-screen display and help over them (display_overlay.h), and turns the host's keys into set-1
// scancodes.
//
// The thread starts SDL's video, then goes round its steps (display_loop): the events, the window
// (opened and closed with the show's modes), presenting, and the wait. It sleeps until something
// happens: a new picture or a mode change from the show, a window event, the host's keys, or the
// time when the on-screen display fades on, the cursor hides or the title's clock moves. It
// presents only when the window would look different: a new picture, the on-screen display or
// the help changed, or a window that needs repainting; an idle player stays idle. On X11 it
// sleeps in poll() on the X connection and a wake-up eventfd, so that the show's thread never
// talks to the X server; a lost X connection is an Esc for the show.
//
// Two ways of drawing. Where the system has a graphics card, an SDL renderer on it: the picture
// a texture, for sharp scaling drawn into a texture of its prescaled size and from there
// bilinearly to the window. Where it has only a software GL (llvmpipe and the like, which would
// run a pool of threads for a small picture) or none, the processor: the picture scaled by
// scale_picture straight into the window's own frame buffer (shared memory on X11), the overlay
// put over it. SDL_RENDER_DRIVER chooses instead when it is set ("software": the processor).
//
// Or into another program's window, a screensaver's (DisplaySettings::into_window, into_root):
// SDL takes the X window as a foreign one, the processor draws into it at its size, and the
// window is only drawn into and watched for its size; its title, cursor and keys are its
// owner's. It stays open through the show's text mode, black.
//
// This thread is the only one that calls into Xlib. When the X server goes away, Xlib calls the
// handler below on this thread, which then never comes back; nobody waits for it without a bound.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#ifdef LUMO_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clock_input.h"
#include "platform/host/display.h"
#include "platform/machine.h"
#include "platform/native/display_overlay.h"
#include "platform/native/display_probe.h"
#include "platform/native/quiet_stderr.h"
#include "platform/viewer/osd.h"
#include "platform/viewer/window_picture.h"

namespace {

struct HostWindow {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed_cv;  // ready, finished or lost became true
    bool ready = false;
    bool finished = false;  // the display thread has ended
    DisplayOpen result = DisplayOpen::NO_DISPLAY;
    DisplayOpen result_if_lost = DisplayOpen::NO_DISPLAY;  // a display lost while being opened
    std::atomic<bool> running{false};
    std::atomic<bool> lost{false};  // the connection to the display server is gone
    QuietStderr* quiet = nullptr;  // while the display thread keeps the host libraries quiet
    DisplaySettings settings;
    int wake_fd = -1;
    bool wake_with_sdl_events = false;  // drivers whose connection we cannot poll ourselves
    unsigned long foreign = 0;  // the other program's window drawn into (0: a window of our own)

    // Posted by the show's thread, taken by the display thread.
    bool want_window = false;  // a graphics mode: false in text mode
    bool mode_changed = false;
    std::vector<uint8_t> frame;  // the palette's indices, frame_w × frame_h
    uint8_t frame_palette[768] = {};
    int frame_w = 0, frame_h = 0;
    bool frame_new = false;

    // What the tests see (display_probe.h): written by the display thread, the fixture by a test.
    DisplayProbe probe;
    bool probed = false;
    bool fixture = false;
    unsigned fixture_version = 0;
    ViewerOsd fixture_osd;
    bool fixture_osd_set = false;
    std::vector<std::string> fixture_help;
    bool fixture_help_set = false;
};

HostWindow& D() {
    static HostWindow* d = new HostWindow;
    return *d;
}

struct HostKey {
    SDL_Scancode sdl;
    uint8_t code;
    bool extended;
};

// SDL scancodes to set-1 make codes (0xE0-prefixed where the PC keyboard has grey twins).
const HostKey HOST_KEYS[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false},  {SDL_SCANCODE_1, 0x02, false},
    {SDL_SCANCODE_2, 0x03, false},       {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false},       {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false},       {SDL_SCANCODE_7, 0x08, false},
    {SDL_SCANCODE_8, 0x09, false},       {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, 0x0B, false},       {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false},  {SDL_SCANCODE_BACKSPACE, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x0F, false},     {SDL_SCANCODE_Q, 0x10, false},
    {SDL_SCANCODE_W, 0x11, false},       {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false},       {SDL_SCANCODE_T, 0x14, false},
    {SDL_SCANCODE_Y, 0x15, false},       {SDL_SCANCODE_U, 0x16, false},
    {SDL_SCANCODE_I, 0x17, false},       {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false},       {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false},   {SDL_SCANCODE_A, 0x1E, false},
    {SDL_SCANCODE_S, 0x1F, false},       {SDL_SCANCODE_D, 0x20, false},
    {SDL_SCANCODE_F, 0x21, false},       {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false},       {SDL_SCANCODE_J, 0x24, false},
    {SDL_SCANCODE_K, 0x25, false},       {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0x29, false},   {SDL_SCANCODE_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_X, 0x2D, false},       {SDL_SCANCODE_C, 0x2E, false},
    {SDL_SCANCODE_V, 0x2F, false},       {SDL_SCANCODE_B, 0x30, false},
    {SDL_SCANCODE_N, 0x31, false},       {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_COMMA, 0x33, false},   {SDL_SCANCODE_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 0x35, false},   {SDL_SCANCODE_RSHIFT, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_LALT, 0x38, false},
    {SDL_SCANCODE_SPACE, 0x39, false},   {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false},      {SDL_SCANCODE_F2, 0x3C, false},
    {SDL_SCANCODE_F3, 0x3D, false},      {SDL_SCANCODE_F4, 0x3E, false},
    {SDL_SCANCODE_F5, 0x3F, false},      {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false},      {SDL_SCANCODE_F8, 0x42, false},
    {SDL_SCANCODE_F9, 0x43, false},      {SDL_SCANCODE_F10, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false}, {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
    {SDL_SCANCODE_KP_7, 0x47, false},    {SDL_SCANCODE_KP_8, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x49, false},    {SDL_SCANCODE_KP_MINUS, 0x4A, false},
    {SDL_SCANCODE_KP_4, 0x4B, false},    {SDL_SCANCODE_KP_5, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x4D, false},    {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_1, 0x4F, false},    {SDL_SCANCODE_KP_2, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x51, false},    {SDL_SCANCODE_KP_0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false}, {SDL_SCANCODE_F11, 0x57, false},
    {SDL_SCANCODE_F12, 0x58, false},
    // Grey keys: the 0xE0 prefix, then their keypad twin's code.
    {SDL_SCANCODE_KP_ENTER, 0x1C, true}, {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_RALT, 0x38, true},
    {SDL_SCANCODE_HOME, 0x47, true},     {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true},   {SDL_SCANCODE_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true},    {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x50, true},     {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x52, true},   {SDL_SCANCODE_DELETE, 0x53, true},
};

const HostKey* find_key(SDL_Scancode sc) {
    for (const HostKey& k : HOST_KEYS)
        if (k.sdl == sc) return &k;
    return nullptr;
}

// The window's title, as the viewer's model words it ("Lumo - scene 1 - 1:23", "paused").
void update_title(SDL_Window* window, std::string* shown) {
    char title[128];
    viewer_title(title, sizeof title);
    if (*shown == title) return;
    *shown = title;
    SDL_SetWindowTitle(window, title);
}

// How often the title's clock is looked at while the show plays and no picture comes (a held
// title card): it shows whole seconds.
constexpr Uint32 TITLE_LOOK_MS = 250;
// The mouse cursor hides after this long without motion in a window (always in fullscreen).
constexpr Uint32 CURSOR_IDLE_MS = 1000;

// The renderer's GL_RENDERER string into `name` (empty where the renderer is not a GL one).
void gl_renderer_name(SDL_Renderer* renderer, char* name, size_t size) {
    name[0] = 0;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return;
    using GetString = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* gl = get_string ? get_string(0x1F01 /* GL_RENDERER */) : nullptr;
    std::snprintf(name, size, "%s", gl ? reinterpret_cast<const char*>(gl) : "?");
}

// A GL renderer whose GL is a software rasteriser: its GL_RENDERER string `name` names one.
// Measured under Xvfb: GL through llvmpipe took 58 % of one core for the whole process and 74 MB
// more memory, against 11 % with the picture drawn by the processor.
bool software_gl(const char* name) { return name[0] && display_gl_is_software(name); }

// An event of our own on SDL's queue, for drivers whose connection cannot be polled here.
Uint32 wake_event = 0;

// Called with the mutex held.
void wake_display() {
    HostWindow& d = D();
    if (d.lost.load()) return;
    uint64_t one = 1;
    if (d.wake_fd >= 0 && ::write(d.wake_fd, &one, sizeof one) < 0) {
        // The counter is full: the display thread is awake already.
    }
    if (d.wake_with_sdl_events && wake_event) {
        SDL_Event e{};
        e.type = wake_event;
        SDL_PushEvent(&e);
    }
}

#ifdef LUMO_HAVE_X11
// Xlib calls this when the connection to the X server breaks (the server ended, the window was
// killed) and ends the process if it returns; it is called on the display thread, the one that
// talks to the server, and holds Xlib's lock of the connection. This thread then waits for the
// end of the program. A display lost while it was being opened is no display found: the show
// does not start (it records without a window, with --record). Once the show has it, losing it
// is an Esc: the show's tear-down runs on its own thread and ends the program with the credit
// line; display_stop does not wait for this thread.
int on_x_connection_lost(::Display*) {
    HostWindow& d = D();
    // What the libraries said while SDL was starting goes nowhere; what the show says next does.
    if (d.quiet) d.quiet->end();
    bool opened;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.lost.store(true);
        opened = d.ready;
        if (!d.ready) {
            d.result = d.result_if_lost;
            d.ready = true;
        }
    }
    d.changed_cv.notify_all();
    if (opened) vpc::host_request_escape();
    for (;;) ::pause();
}

// Xlib's own handler of a protocol error (the window destroyed by another client, say) ends the
// process where it stands, a recording unfinished. It is taken as the display lost instead.
int on_x_protocol_error(::Display* display, XErrorEvent*) { return on_x_connection_lost(display); }
#endif

// The host's own display, or none: SDL falls back to drivers that show nothing.
bool shows_nothing(const char* driver) {
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// How the window is drawn, once chosen for the run: by an SDL renderer, or by the processor into
// the window's frame buffer.
enum class Drawing { UNDECIDED, RENDERER, PROCESSOR };

// What the display thread alone keeps: its window, and the picture it shows there.
struct Screen {
    bool x11 = false;  // SDL's X11 driver: this thread polls the connection itself
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null: the processor draws
    char gl_renderer[96] = {};         // the renderer's GL_RENDERER, where it is a GL one
    SDL_Texture* texture = nullptr;    // the picture as the show gave it
    int tex_w = 0, tex_h = 0;
    SDL_Texture* prescaled = nullptr;  // sharp: the picture with its pixels repeated
    int pre_w = 0, pre_h = 0;
    SDL_Texture* panel_textures[2] = {};  // the overlay's panels: the OSD and the help
    int panel_w[2] = {}, panel_h[2] = {};
    unsigned panel_versions[2] = {};
    SDL_Surface* frame = nullptr;  // the processor's frame, where the window's own is not XRGB8888
    PictureScaler scaler;
    Overlay overlay;
    std::vector<uint8_t> pixels;  // the newest picture: the palette's indices, pix_w × pix_h
    uint32_t colours[256] = {};   // and its colours (0xFFRRGGBB)
    std::vector<uint32_t> words;  // the picture as colours, for a texture
    int pix_w = 0, pix_h = 0;
    std::string title;
    bool step_key_down = false;  // a . press that stepped the paused machine, until its release
    bool repaint = false;  // the window shows something other than the last picture
    int connection_fd = -1;  // the X connection, while there is a window
    unsigned long x11_window = 0;
    Uint32 osd_redraw_at = 0;  // when the on-screen display looks different (0: not by itself)
    Uint32 last_motion = 0;    // of the mouse, for hiding its cursor
    bool cursor_hidden = false;
    // The overlay's fixture, as this thread copied it (display_probe.h).
    unsigned fixture_version = 0;
    std::vector<std::string> fixture_help;
    std::vector<const char*> fixture_lines;
};

// The answer of start_video, for display_start that waits for it.
DisplayOpen report_start(DisplayOpen result) {
    HostWindow& d = D();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.result = result;
        d.ready = true;
    }
    d.changed_cv.notify_all();
    return result;
}

#ifdef LUMO_HAVE_X11
// A protocol error while the window to draw into is looked for: the window is not there.
bool foreign_window_missing = false;
int on_foreign_window_error(::Display*, XErrorEvent*) {
    foreign_window_missing = true;
    return 0;
}

// The window to draw into, looked up on a connection of its own before SDL starts: the one named
// (which must exist), or the root window of the default screen.
DisplayOpen find_foreign_window(const DisplaySettings& settings, unsigned long* window) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return DisplayOpen::NO_DISPLAY;
    *window = settings.into_window ? settings.into_window : DefaultRootWindow(display);
    foreign_window_missing = false;
    XSetErrorHandler(on_foreign_window_error);
    XWindowAttributes attributes;
    const bool found = XGetWindowAttributes(display, *window, &attributes) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return found && !foreign_window_missing ? DisplayOpen::OPENED : DisplayOpen::NO_WINDOW;
}
#endif

// Start: SDL's video on this thread, and which of its drivers shows something. The answer goes
// to display_start, which waits for it.
DisplayOpen start_video(bool* x11) {
    HostWindow& d = D();
    pthread_setname_np(pthread_self(), "lumo-display");
    // A write to a server that has just gone would end the process by SIGPIPE before Xlib could
    // tell: held back on this thread, the write fails and Xlib calls its handler of a lost
    // connection.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The processor's drawing goes into the window's own frame buffer, not through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* asked_driver = std::getenv("SDL_VIDEODRIVER");
    const bool asked = asked_driver != nullptr;
    d.result_if_lost = asked ? DisplayOpen::FAILED : DisplayOpen::NO_DISPLAY;
    const bool into = d.settings.into_window || d.settings.into_root;
    d.foreign = 0;
#ifdef LUMO_HAVE_X11
    // Before SDL connects: a server that goes away while SDL sets up would otherwise meet Xlib's
    // own handlers, which end the process with status 1 and a message that nobody sees. (SDL puts
    // its own handler of protocol errors in front, which hands them on to this one.)
    XSetIOErrorHandler(on_x_connection_lost);
    if (into) {
        if (asked && SDL_strcasecmp(asked_driver, "x11") != 0) return report_start(DisplayOpen::NO_X11);
        const DisplayOpen found = find_foreign_window(d.settings, &d.foreign);
        if (found != DisplayOpen::OPENED) return report_start(found);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    XSetErrorHandler(on_x_protocol_error);
#else
    if (into) return report_start(DisplayOpen::NO_X11);
#endif
    bool ok;
    {
        QuietStderr quiet;
        d.quiet = &quiet;
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        d.quiet = nullptr;
    }
    const char* driver = ok ? SDL_GetCurrentVideoDriver() : nullptr;
    DisplayOpen result = !ok ? d.result_if_lost
                         : (!asked && shows_nothing(driver)) ? DisplayOpen::NO_DISPLAY
                                                             : DisplayOpen::OPENED;
    *x11 = result == DisplayOpen::OPENED && std::strcmp(driver, "x11") == 0;
    if (result == DisplayOpen::OPENED && d.foreign && !*x11) result = DisplayOpen::NO_X11;
    if (result == DisplayOpen::OPENED) {
        wake_event = SDL_RegisterEvents(1);
        // On X11 this thread polls the connection itself; the drivers that show nothing have no
        // events to wait for; the others (Wayland, ...) are woken through SDL's queue.
        d.wake_with_sdl_events = !*x11 && !shows_nothing(driver);
    } else if (ok) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    return report_start(result);
}

// The viewer's keys (none of them one the show reads) and the commands they post; with Shift,
// `shifted` instead.
struct ViewerKey {
    SDL_Scancode sdl;
    int command;
    double argument;
    bool repeats;  // held down, it goes on as the key repeats
    double shifted;
};
const ViewerKey VIEWER_KEYS[] = {
    {SDL_SCANCODE_PAUSE, VIEWER_PAUSE, 0, false, 0},
    {SDL_SCANCODE_F9, VIEWER_PAUSE, 0, false, 0},
    {SDL_SCANCODE_COMMA, VIEWER_STEP_BACK, 0, true, 0},
    {SDL_SCANCODE_LEFTBRACKET, VIEWER_SEEK, -5, true, -30},
    {SDL_SCANCODE_RIGHTBRACKET, VIEWER_SEEK, 5, true, 30},
    {SDL_SCANCODE_PAGEUP, VIEWER_PART_PREVIOUS, 0, false, 0},
    {SDL_SCANCODE_PAGEDOWN, VIEWER_PART_NEXT, 0, false, 0},
    {SDL_SCANCODE_HOME, VIEWER_START, 0, false, 0},
    {SDL_SCANCODE_9, VIEWER_VOLUME_DOWN, 0, true, 0},
    {SDL_SCANCODE_0, VIEWER_VOLUME_UP, 0, true, 0},
    {SDL_SCANCODE_M, VIEWER_MUTE, 0, false, 0},
    {SDL_SCANCODE_TAB, VIEWER_OSD, 0, false, 0},
    {SDL_SCANCODE_F1, VIEWER_HELP, 0, false, 0},
    {SDL_SCANCODE_F11, VIEWER_FULLSCREEN, 0, false, 0},
    {SDL_SCANCODE_F12, VIEWER_SCREENSHOT, 0, false, 0},
};

// A key of the host's keyboard: the viewer's keys (and Alt+Enter) become viewer commands, which
// the show never sees; every other key goes to the machine's keyboard as its set-1 scancode.
void on_key(Screen& s, const SDL_KeyboardEvent& key) {
    HostWindow& d = D();
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode sc = key.keysym.scancode;
    const ViewerKey alt_enter{SDL_SCANCODE_RETURN, VIEWER_FULLSCREEN, 0, false, 0};
    const ViewerKey* viewer = sc == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT) ? &alt_enter : nullptr;
    for (const ViewerKey& v : VIEWER_KEYS)
        if (v.sdl == sc) viewer = &v;
    // `.` steps only while paused (and until its release): otherwise it is the keyboard's.
    if (sc == SDL_SCANCODE_PERIOD && (s.step_key_down || (down && machine_paused(nullptr)))) {
        s.step_key_down = down;
        if (down) machine_viewer_command(VIEWER_STEP, 0);
        return;
    }
    if (!viewer) {
        if (const HostKey* k = find_key(sc)) machine_key_event(k->code, down, k->extended);
        return;
    }
    if (!down || (key.repeat && !viewer->repeats)) return;
    // What needs the window or its pixels is done here; the machine takes the command as well
    // (the on-screen display shows).
    if (viewer->command == VIEWER_FULLSCREEN && s.window) {
        d.settings.fullscreen = !d.settings.fullscreen;
        SDL_SetWindowFullscreen(s.window, d.settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        s.repaint = true;
    }
    if (viewer->command == VIEWER_SCREENSHOT && !s.pixels.empty()) {
        std::vector<uint8_t> rgb(s.pixels.size() * 3);
        for (size_t i = 0; i < s.pixels.size(); ++i) {
            const uint32_t c = s.colours[s.pixels[i]];
            rgb[i * 3] = static_cast<uint8_t>(c >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(c);
        }
        take_window_picture(rgb.data(), s.pix_w, s.pix_h);
    }
    machine_viewer_command(viewer->command, (key.keysym.mod & KMOD_SHIFT) && viewer->shifted != 0 ? viewer->shifted
                                                                                                   : viewer->argument);
}

// Events: the window's and the keys, as they have come. Closing the window is an Esc.
void take_events(Screen& s) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            machine_key_event(0x01, true, false);
            machine_key_event(0x01, false, false);
        } else if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
                s.repaint = true;
        } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
            s.repaint = true;
        } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            on_key(s, e.key);
        } else if (e.type == SDL_MOUSEMOTION) {
            s.last_motion = SDL_GetTicks();
        }
    }
}

SDL_Window* create_window(Uint32 extra_flags) {
    HostWindow& d = D();
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | extra_flags |
                         (d.settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return SDL_CreateWindow("Lumo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, d.settings.window_w,
                            d.settings.window_h, flags);
}

#ifdef LUMO_HAVE_X11
// The X connection and window of an SDL window; false where SDL's driver is not X11's.
bool x11_of(SDL_Window* window, ::Display** display, unsigned long* x_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *x_window = info.info.x11.window;
    return true;
}
#endif

// Whether the X server lets clients draw with the graphics card themselves (DRI3 or DRI2). One
// that does not (Xvfb, a remote display) leaves GL only its software rasteriser.
bool x11_direct_rendering(SDL_Window* window) {
#ifdef LUMO_HAVE_X11
    ::Display* display;
    unsigned long x_window;
    if (!x11_of(window, &display, &x_window)) return true;
    int opcode, event, error;
    return XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
           XQueryExtension(display, "DRI2", &opcode, &event, &error);
#else
    (void)window;
    return true;
#endif
}

// The window, hidden until what draws into it is there, and that: the renderer the user named in
// SDL_RENDER_DRIVER, else a GL renderer where GL runs on a graphics card, else the processor
// (chosen once, at the first window).
void create_window_and_drawing(Screen& s) {
    static Drawing found = Drawing::UNDECIDED;  // what this system's graphics gave
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (asked && !*asked) asked = nullptr;
    Drawing chosen = !asked ? found
                     : SDL_strcasecmp(asked, "software") == 0 ? Drawing::PROCESSOR
                                                              : Drawing::RENDERER;
    if (chosen == Drawing::UNDECIDED) {
        s.window = create_window(0);
        if (!s.window) return;
        if (s.x11 && !x11_direct_rendering(s.window)) {
            chosen = Drawing::PROCESSOR;
        } else {
            SDL_DestroyWindow(s.window);
            s.window = create_window(SDL_WINDOW_OPENGL);
            if (!s.window) return;
            s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
            if (s.renderer) gl_renderer_name(s.renderer, s.gl_renderer, sizeof s.gl_renderer);
            if (s.renderer && !software_gl(s.gl_renderer)) {
                chosen = Drawing::RENDERER;
            } else {
                if (s.renderer) SDL_DestroyRenderer(s.renderer);
                s.renderer = nullptr;
                SDL_DestroyWindow(s.window);
                s.window = create_window(0);
                chosen = Drawing::PROCESSOR;
            }
        }
        found = chosen;
    } else if (!(s.window = create_window(chosen == Drawing::RENDERER && !asked ? SDL_WINDOW_OPENGL : 0))) {
        return;
    }
    if (!s.window) return;
    if (chosen == Drawing::RENDERER && !s.renderer)
        s.renderer = SDL_CreateRenderer(s.window, -1, asked ? 0 : SDL_RENDERER_ACCELERATED);
    // The processor needs the window's frame buffer; a driver without one gets any renderer.
    if (chosen == Drawing::PROCESSOR && !SDL_GetWindowSurface(s.window)) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (s.renderer)
        gl_renderer_name(s.renderer, s.gl_renderer, sizeof s.gl_renderer);
    else
        s.gl_renderer[0] = 0;
}

// The other program's window as SDL's, drawn into by the processor. SDL selects none of its
// events: its size changes and exposures are asked for here, on SDL's connection, so that SDL
// sees them as its window's.
void open_foreign_window(Screen& s) {
    HostWindow& d = D();
    s.window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(d.foreign)));
    if (!s.window) return;
    s.renderer = nullptr;
    s.gl_renderer[0] = 0;
#ifdef LUMO_HAVE_X11
    ::Display* display;
    unsigned long x_window;
    if (x11_of(s.window, &display, &x_window)) {
        XSelectInput(display, d.foreign, StructureNotifyMask | ExposureMask);
        XFlush(display);
        s.connection_fd = ConnectionNumber(display);
        s.x11_window = d.foreign;
    }
#endif
    s.repaint = true;
}

void open_window(Screen& s) {
    if (D().foreign) return open_foreign_window(s);
    create_window_and_drawing(s);
    s.title.clear();
    if (s.window) {
#ifdef LUMO_HAVE_X11
        ::Display* display;
        unsigned long x_window;
        if (x11_of(s.window, &display, &x_window)) {
            if (s.x11) s.connection_fd = ConnectionNumber(display);
            s.x11_window = x_window;
        }
#endif
        SDL_ShowWindow(s.window);
        s.last_motion = SDL_GetTicks();
        s.cursor_hidden = false;
    }
    s.repaint = true;
}

void close_window(Screen& s) {
    for (SDL_Texture*& t : s.panel_textures) {
        if (t) SDL_DestroyTexture(t);
        t = nullptr;
    }
    if (s.prescaled) SDL_DestroyTexture(s.prescaled);
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.frame) SDL_FreeSurface(s.frame);
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    s.renderer = nullptr;
    s.texture = nullptr;
    s.prescaled = nullptr;
    s.frame = nullptr;
    s.tex_w = s.tex_h = s.pre_w = s.pre_h = 0;
    s.connection_fd = -1;
    s.x11_window = 0;
    s.overlay = Overlay();
}

// What the show posted: a mode change (text mode closes the window, a graphics mode opens it) and
// the newest picture. True when there is a new picture.
bool take_posted(Screen& s) {
    HostWindow& d = D();
    bool want_window;
    bool changed, fresh = false;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        want_window = d.want_window;
        changed = d.mode_changed;
        d.mode_changed = false;
        if (d.frame_new) {
            s.pixels.swap(d.frame);
            s.pix_w = d.frame_w;
            s.pix_h = d.frame_h;
            const uint8_t* p = d.frame_palette;
            for (int i = 0; i < 256; ++i, p += 3)
                s.colours[i] = 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
            d.frame_new = false;
            fresh = true;
        }
    }
    const bool keep_open = d.foreign || d.settings.keep_open;
    if (changed && !want_window && s.window && !keep_open) close_window(s);
    if (changed && want_window && !s.window) open_window(s);
    // The other program's window, or one kept open between two runs of --loop, stays the show's
    // through its text mode, black.
    if (keep_open && s.window && s.pixels.empty()) {
        s.pix_w = 320;
        s.pix_h = 200;
        s.pixels.assign(static_cast<size_t>(s.pix_w) * s.pix_h, 0);
        std::fill(std::begin(s.colours), std::end(s.colours), 0xFF000000u);
        fresh = true;
    }
    return fresh;
}

// The on-screen display and the help as the viewer's model gives them, or the tests' fixture.
bool take_overlay_model(Screen& s, ViewerOsd* osd, const char* const** help) {
    HostWindow& d = D();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.fixture) {
            if (s.fixture_version != d.fixture_version) {
                s.fixture_version = d.fixture_version;
                s.fixture_help = d.fixture_help;
                s.fixture_lines.clear();
                for (const std::string& line : s.fixture_help) s.fixture_lines.push_back(line.c_str());
                s.fixture_lines.push_back(nullptr);
            }
            *osd = d.fixture_osd;
            *help = d.fixture_help_set ? s.fixture_lines.data() : nullptr;
            return d.fixture_osd_set;
        }
    }
    *help = viewer_help();
    return viewer_osd(osd);
}

// Texture `t` of w × h in that format and access, made again when its size is another.
bool ensure_texture(SDL_Renderer* renderer, SDL_Texture** t, int* tw, int* th, int w, int h, Uint32 format,
                    int access) {
    if (*t && *tw == w && *th == h) return false;
    if (*t) SDL_DestroyTexture(*t);
    *t = SDL_CreateTexture(renderer, format, access, w, h);
    *tw = w;
    *th = h;
    return true;
}

// The renderer's drawing: the picture's texture to the fit (sharp: through the prescaled
// texture, whose pixels are the picture's repeated, bilinearly), the panels over it.
bool draw_with_renderer(Screen& s, const PictureFit& fit, bool fresh) {
    SDL_Renderer* r = s.renderer;
    if (ensure_texture(r, &s.texture, &s.tex_w, &s.tex_h, s.pix_w, s.pix_h, SDL_PIXELFORMAT_RGB888,
                       SDL_TEXTUREACCESS_STREAMING))
        fresh = true;
    if (!s.texture) return false;
    if (fresh) {
        s.words.resize(s.pixels.size());
        for (size_t i = 0; i < s.pixels.size(); ++i) s.words[i] = s.colours[s.pixels[i]];
        SDL_UpdateTexture(s.texture, nullptr, s.words.data(), s.pix_w * 4);
    }
    SDL_Texture* shown = s.texture;
    const bool prescale = fit.smooth && (fit.prescale_x > 1 || fit.prescale_y > 1) && SDL_RenderTargetSupported(r);
    SDL_SetTextureScaleMode(s.texture, fit.smooth && !prescale ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (prescale) {
        ensure_texture(r, &s.prescaled, &s.pre_w, &s.pre_h, s.pix_w * fit.prescale_x, s.pix_h * fit.prescale_y,
                       SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET);
        if (s.prescaled && SDL_SetRenderTarget(r, s.prescaled) == 0) {
            SDL_RenderCopy(r, s.texture, nullptr, nullptr);
            SDL_SetRenderTarget(r, nullptr);
            SDL_SetTextureScaleMode(s.prescaled, SDL_ScaleModeLinear);
            shown = s.prescaled;
        }
    }
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const SDL_Rect to = {fit.x, fit.y, fit.width, fit.height};
    SDL_RenderCopy(r, shown, nullptr, &to);
    const OverlayPanel* panels[2] = {&s.overlay.osd, &s.overlay.help};
    const float alphas[2] = {s.overlay.osd_alpha, 1.0f};
    for (int i = 0; i < 2; ++i) {
        const OverlayPanel& p = *panels[i];
        if (!p.shown || alphas[i] <= 0) continue;
        if (ensure_texture(r, &s.panel_textures[i], &s.panel_w[i], &s.panel_h[i], p.width, p.height,
                           SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING)) {
            SDL_SetTextureBlendMode(s.panel_textures[i], SDL_BLENDMODE_BLEND);
            s.panel_versions[i] = p.version - 1;
        }
        if (!s.panel_textures[i]) continue;
        if (s.panel_versions[i] != p.version) {
            SDL_UpdateTexture(s.panel_textures[i], nullptr, p.pixels.data(), p.width * 4);
            s.panel_versions[i] = p.version;
        }
        SDL_SetTextureAlphaMod(s.panel_textures[i], static_cast<Uint8>(std::lround(alphas[i] * 255)));
        const SDL_Rect at = {p.x, p.y, p.width, p.height};
        SDL_RenderCopy(r, s.panel_textures[i], nullptr, &at);
    }
    SDL_RenderPresent(r);
    return true;
}

// The processor's drawing, into the window's frame buffer (or a frame of XRGB8888 words put
// there in one blit where the window's is another format): black around the fit, the picture by
// scale_picture, the panels over it.
bool draw_by_processor(Screen& s, const PictureFit& fit) {
    SDL_Surface* window = SDL_GetWindowSurface(s.window);
    if (!window) return false;
    const Uint32 format = window->format->format;
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (!direct && (!s.frame || s.frame->w != window->w || s.frame->h != window->h)) {
        if (s.frame) SDL_FreeSurface(s.frame);
        s.frame = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_RGB888);
        if (!s.frame) return false;
    }
    SDL_Surface* target = direct ? window : s.frame;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    uint32_t* px = static_cast<uint32_t*>(target->pixels);
    const int pitch = target->pitch / 4, w = target->w, h = target->h;
    constexpr uint32_t BLACK = 0xFF000000u;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = px + static_cast<size_t>(y) * pitch;
        if (y < fit.y || y >= fit.y + fit.height) {
            std::fill(row, row + w, BLACK);
        } else {
            std::fill(row, row + fit.x, BLACK);
            std::fill(row + fit.x + fit.width, row + w, BLACK);
        }
    }
    scale_indexed_picture(&s.scaler, fit, s.pixels.data(), s.pix_w, s.colours, s.pix_w, s.pix_h,
                          px + static_cast<size_t>(fit.y) * pitch + fit.x, pitch);
    overlay_composite(s.overlay, px, pitch, w, h);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (!direct && SDL_BlitSurface(s.frame, nullptr, window, nullptr) != 0) return false;
    return SDL_UpdateWindowSurface(s.window) == 0;
}

// The size that is drawn into, in pixels (on a high-DPI screen more than the window's size).
void output_size(const Screen& s, int* w, int* h) {
    *w = *h = 0;
    if (s.renderer) {
        SDL_GetRendererOutputSize(s.renderer, w, h);
    } else if (SDL_Surface* window = SDL_GetWindowSurface(s.window)) {
        *w = window->w;
        *h = window->h;
    }
}

void note_probe(const Screen& s, int out_w, int out_h, const PictureFit& fit) {
    HostWindow& d = D();
    int ww = 0, wh = 0;
    SDL_GetWindowSize(s.window, &ww, &wh);
    SDL_RendererInfo info;
    std::lock_guard<std::mutex> lock(d.mutex);
    DisplayProbe& p = d.probe;
    p.window_w = ww;
    p.window_h = wh;
    p.output_w = out_w;
    p.output_h = out_h;
    p.fit = fit;
    p.picture_w = s.pix_w;
    p.picture_h = s.pix_h;
    p.gpu = s.renderer != nullptr;
    std::snprintf(p.gl_renderer, sizeof p.gl_renderer, "%s", s.gl_renderer);
    p.high_dpi = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_ALLOW_HIGHDPI) != 0;
    std::snprintf(p.drawing, sizeof p.drawing, "%s",
                  s.renderer && SDL_GetRendererInfo(s.renderer, &info) == 0 ? info.name : "processor");
    ++p.presents;
    if ((s.overlay.osd.shown && s.overlay.osd_alpha > 0) || s.overlay.help.shown) ++p.overlay_presents;
    p.x11_window = s.x11_window;
    p.cursor_hidden = s.cursor_hidden;
    d.probed = true;
}

// Presents a new picture, or the last one again where the window needs it or the overlay
// changed; true if it did.
bool present(Screen& s, bool fresh) {
    HostWindow& d = D();
    if (!s.window || s.pixels.empty()) return false;
    int out_w, out_h;
    output_size(s, &out_w, &out_h);
    if (out_w <= 0 || out_h <= 0) return false;
    ViewerOsd osd;
    const char* const* help = nullptr;
    // Nothing of the viewer's over a screensaver's picture.
    const bool osd_shown = !d.foreign && take_overlay_model(s, &osd, &help);
    const bool overlay_changed = overlay_update(&s.overlay, osd_shown ? &osd : nullptr, help, out_w, out_h);
    s.osd_redraw_at = osd.redraw_after_ms > 0 ? std::max<Uint32>(SDL_GetTicks() + static_cast<Uint32>(osd.redraw_after_ms), 1) : 0;
    if (!(fresh || s.repaint || overlay_changed)) return false;
    const PictureFit fit = picture_fit(d.settings.scale, s.pix_w, s.pix_h, out_w, out_h);
    const bool drawn = s.renderer ? draw_with_renderer(s, fit, fresh) : draw_by_processor(s, fit);
    s.repaint = false;
    if (drawn) note_probe(s, out_w, out_h, fit);
    return drawn;
}

// The cursor: hidden in fullscreen, and in a window once the mouse has not moved for a while.
// The time it hides next (0: none).
Uint32 update_cursor(Screen& s) {
    if (!s.window || D().foreign) return 0;
    const Uint32 now = SDL_GetTicks();
    const bool fullscreen = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN) != 0;
    const bool hide = fullscreen || SDL_TICKS_PASSED(now, s.last_motion + CURSOR_IDLE_MS);
    if (hide != s.cursor_hidden) {
        SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
        s.cursor_hidden = hide;
        std::lock_guard<std::mutex> lock(D().mutex);
        D().probe.cursor_hidden = hide;
    }
    return hide ? 0 : std::max<Uint32>(s.last_motion + CURSOR_IDLE_MS, 1);
}

// Sleeps until the show posts something, the window has an event or `timeout_ms` have passed
// (-1: no time); false when SDL's wait fails.
bool wait_for_news(const Screen& s, int timeout_ms) {
    HostWindow& d = D();
    if (s.window && d.wake_with_sdl_events) {
        if (timeout_ms < 0 && SDL_WaitEvent(nullptr) == 0) return false;
        if (timeout_ms >= 0) SDL_WaitEventTimeout(nullptr, timeout_ms);
    } else {
        pollfd fds[2] = {{d.wake_fd, POLLIN, 0}, {s.connection_fd, POLLIN, 0}};
        ::poll(fds, s.connection_fd >= 0 ? 2 : 1, timeout_ms);
    }
    uint64_t count;
    while (::read(d.wake_fd, &count, sizeof count) > 0) {
    }
    return true;
}

// The display thread: start, then events, window, present and wait until the show stops it.
void display_loop() {
    HostWindow& d = D();
    Screen s;
    if (start_video(&s.x11) != DisplayOpen::OPENED) return;
    while (d.running.load()) {
        take_events(s);
        const bool fresh = take_posted(s);
        if (s.window && !d.foreign) update_title(s.window, &s.title);
        const Uint32 cursor_at = update_cursor(s);
        if (present(s, fresh)) continue;  // presenting may have queued events: look again before sleeping
        // What changes by itself: the on-screen display's fade, the cursor, the title's clock.
        const Uint32 now = SDL_GetTicks();
        int timeout = -1;
        for (Uint32 at : {s.osd_redraw_at, cursor_at,
                          s.window && !d.foreign && !machine_paused(nullptr) ? now + TITLE_LOOK_MS : 0u}) {
            if (!at) continue;
            const int ms = SDL_TICKS_PASSED(now, at) ? 0 : static_cast<int>(at - now);
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        if (!d.running.load() || !wait_for_news(s, timeout)) break;
    }
    close_window(s);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

}  // namespace

namespace {
// How long the end of the show waits for the display thread's tear-down. It takes milliseconds;
// one that takes longer is stuck on a server that has gone or hangs, and the program ends anyway.
constexpr auto TEAR_DOWN_BOUND = std::chrono::seconds(2);

void run_display_thread() {
    display_loop();
    // What SDL keeps for each thread (its error message, say) is freed by SDL for its own threads
    // only: this one is the program's.
    SDL_TLSCleanup();
    HostWindow& d = D();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.finished = true;
    }
    d.changed_cv.notify_all();
}

// Joins the display thread once it has ended, or lets it go: one that lost its display never
// comes back from Xlib's handler, and one still in SDL's tear-down after the bound is stuck.
void end_display_thread() {
    HostWindow& d = D();
    if (!d.thread.joinable()) return;
    bool finished = false;
    if (d.thread.get_id() != std::this_thread::get_id()) {
        std::unique_lock<std::mutex> lock(d.mutex);
        d.changed_cv.wait_for(lock, TEAR_DOWN_BOUND, [&] { return d.finished || d.lost.load(); });
        finished = d.finished;
    }
    if (finished)
        d.thread.join();
    else
        d.thread.detach();
}
}  // namespace

DisplayOpen display_start(const DisplaySettings& settings) {
    HostWindow& d = D();
    d.settings = settings;
    d.settings.window_w = std::max(settings.window_w, 1);
    d.settings.window_h = std::max(settings.window_h, 1);
    if (d.wake_fd < 0) d.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
        // A display started again (the tests do) begins as the first did.
        std::lock_guard<std::mutex> lock(d.mutex);
        d.ready = d.finished = d.probed = false;
        d.probe = DisplayProbe();
        d.want_window = false;
        d.mode_changed = d.frame_new = false;
    }
    d.running.store(true);
    d.thread = std::thread(run_display_thread);
    DisplayOpen result;
    {
        std::unique_lock<std::mutex> lock(d.mutex);
        d.changed_cv.wait(lock, [&] { return d.ready; });
        result = d.result;
    }
    if (result != DisplayOpen::OPENED) {
        d.running.store(false);
        end_display_thread();
    }
    return result;
}

void display_stop() {
    HostWindow& d = D();
    if (!d.running.exchange(false)) return;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        wake_display();
    }
    end_display_thread();
}

void display_wake() {
    HostWindow& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    wake_display();
}

// The window's size is the viewer's, whatever the mode's: only whether there is one counts here.
void display_set_mode(int width, int) {
    HostWindow& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.want_window = width != 0;
    d.mode_changed = true;
    if (width == 0) {
        d.frame.clear();
        d.frame_new = true;
    }
    wake_display();
}

void display_post_frame(const uint8_t* indices, int pitch, int width, int height, const uint8_t* palette) {
    HostWindow& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.frame.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(d.frame.data() + static_cast<size_t>(y) * width, indices + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(width));
    std::memcpy(d.frame_palette, palette, sizeof d.frame_palette);
    d.frame_w = width;
    d.frame_h = height;
    bool was_new = d.frame_new;
    d.frame_new = true;
    if (!was_new) wake_display();  // one wake per frame taken; a frame not yet taken is replaced
}

bool display_probe(DisplayProbe* out) {
    HostWindow& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    *out = d.probe;
    return d.probed;
}

void display_overlay_fixture(bool on, const ViewerOsd* osd, const char* const* help) {
    HostWindow& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.fixture = on;
    d.fixture_osd_set = on && osd;
    d.fixture_osd = osd ? *osd : ViewerOsd{};
    d.fixture_help_set = on && help;
    d.fixture_help.clear();
    for (const char* const* l = help; l && *l; ++l) d.fixture_help.push_back(*l);
    ++d.fixture_version;
    wake_display();
}

bool display_gl_is_software(const char* gl_renderer) {
    // A GL that cannot say what it runs on ("?") is not worth its cost either.
    if (!gl_renderer || !*gl_renderer || std::strcmp(gl_renderer, "?") == 0) return true;
    std::string lower;
    for (const char* p = gl_renderer; *p; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    for (const char* soft : {"llvmpipe", "softpipe", "swiftshader", "software", "swrast", "gdi generic", "basic render"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}
