// The host display: an SDL2 window on its own thread that shows the pictures the virtual CRT
// takes, 4:3 with sharp pixels, and turns the host's keys into set-1 scancodes.
//
// The thread starts SDL's video, then goes round its steps (display_loop): the events, the window
// (opened and closed with the show's modes), presenting, and the wait. It sleeps until something
// happens: a new picture or a mode change from the show, a window event, or the host's keys. It
// presents only a new picture or a window that needs repainting. On X11 it sleeps in poll() on the X connection and a wake-up eventfd, so that the
// show's thread never talks to the X server; a lost X connection is an Esc for the show.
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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/clock_input.h"
#include "platform/host/display.h"
#include "platform/machine.h"
#include "platform/native/quiet_stderr.h"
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
    bool fullscreen = false;
    int wake_fd = -1;
    bool wake_with_sdl_events = false;  // drivers whose connection we cannot poll ourselves

    // Posted by the show's thread, taken by the display thread.
    int want_w = 0, want_h = 0;  // 0 × 0: no window
    bool mode_changed = false;
    std::vector<uint8_t> frame;
    int frame_w = 0, frame_h = 0;
    bool frame_new = false;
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

// The window's title: "Lumo", or while the viewer's pause holds the machine, where it stands.
void update_title(SDL_Window* window, bool* shown_paused, double* shown_time) {
    double time = 0;
    bool paused = machine_paused(&time);
    if (paused == *shown_paused && (!paused || time == *shown_time)) return;
    *shown_paused = paused;
    *shown_time = time;
    char title[64];
    if (paused)
        std::snprintf(title, sizeof title, "Lumo (paused at %.3f s)", time);
    else
        std::snprintf(title, sizeof title, "Lumo");
    SDL_SetWindowTitle(window, title);
}

// The renderer. SDL's software renderer scales the picture into the window's own frame buffer
// (shared memory on X11); a host without a graphics card then does not run the GL software
// rasteriser's thread pool for a 320x200 picture (measured under Xvfb: 58 % of one core for the
// whole process with GL through llvmpipe, 11 % with this). SDL_RENDER_DRIVER still chooses.
constexpr Uint32 RENDERER_FLAGS = SDL_RENDERER_SOFTWARE;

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

// What the display thread alone keeps: its window, and the picture it shows there.
struct Screen {
    bool x11 = false;  // SDL's X11 driver: this thread polls the connection itself
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int tex_w = 0, tex_h = 0;
    std::vector<uint8_t> pixels;  // the newest picture (RGB)
    int pix_w = 0, pix_h = 0;
    bool title_paused = false;
    double title_time = 0;
    bool step_key_down = false;  // a . press that stepped the paused machine, until its release
    bool repaint = false;  // the window shows something other than the last picture
    int connection_fd = -1;  // the X connection, while there is a window
};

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
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const bool asked = std::getenv("SDL_VIDEODRIVER") != nullptr;
    d.result_if_lost = asked ? DisplayOpen::FAILED : DisplayOpen::NO_DISPLAY;
#ifdef LUMO_HAVE_X11
    // Before SDL connects: a server that goes away while SDL sets up would otherwise meet Xlib's
    // own handlers, which end the process with status 1 and a message that nobody sees. (SDL puts
    // its own handler of protocol errors in front, which hands them on to this one.)
    XSetIOErrorHandler(on_x_connection_lost);
    XSetErrorHandler(on_x_protocol_error);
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
    if (result == DisplayOpen::OPENED) {
        wake_event = SDL_RegisterEvents(1);
        // On X11 this thread polls the connection itself; the drivers that show nothing have no
        // events to wait for; the others (Wayland, ...) are woken through SDL's queue.
        d.wake_with_sdl_events = !*x11 && !shows_nothing(driver);
    } else if (ok) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.result = result;
        d.ready = true;
    }
    d.changed_cv.notify_all();
    return result;
}

// A key of the host's keyboard: Alt+Enter and the viewer's keys are the window's own; every
// other key goes to the machine's keyboard as its set-1 scancode.
void on_key(Screen& s, const SDL_KeyboardEvent& key) {
    HostWindow& d = D();
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode sc = key.keysym.scancode;
    if (down && sc == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT)) {
        if (s.window) {
            d.fullscreen = !d.fullscreen;
            SDL_SetWindowFullscreen(s.window, d.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            s.repaint = true;
        }
        return;
    }
    // The viewer's keys: the show never sees them.
    if (sc == SDL_SCANCODE_PAUSE || sc == SDL_SCANCODE_F9) {
        if (down && !key.repeat) machine_toggle_pause();
        return;
    }
    if (sc == SDL_SCANCODE_F12) {
        if (down && !key.repeat && !s.pixels.empty()) take_window_picture(s.pixels.data(), s.pix_w, s.pix_h);
        return;
    }
    if (sc == SDL_SCANCODE_PERIOD && (s.step_key_down || (down && machine_paused(nullptr)))) {
        s.step_key_down = down;
        if (down) machine_step_refresh();
        return;
    }
    if (const HostKey* k = find_key(sc)) machine_key_event(k->code, down, k->extended);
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
        }
    }
}

void open_window(Screen& s) {
    HostWindow& d = D();
    Uint32 flags = SDL_WINDOW_RESIZABLE | (d.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    s.window = SDL_CreateWindow("Lumo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
    s.title_paused = false;
    if (s.window) {
        s.renderer = SDL_CreateRenderer(s.window, -1, RENDERER_FLAGS);
        if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
        // Every mode fills a 4:3 screen, as on a CRT.
        if (s.renderer) SDL_RenderSetLogicalSize(s.renderer, 640, 480);
#ifdef LUMO_HAVE_X11
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (s.x11 && SDL_GetWindowWMInfo(s.window, &info) && info.subsystem == SDL_SYSWM_X11)
            s.connection_fd = ConnectionNumber(info.info.x11.display);
#endif
    }
    s.repaint = true;
}

void close_window(Screen& s) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    s.renderer = nullptr;
    s.texture = nullptr;
    s.tex_w = s.tex_h = 0;
    s.connection_fd = -1;
}

// What the show posted: a mode change (text mode closes the window, a graphics mode opens it) and
// the newest picture. True when there is a new picture.
bool take_posted(Screen& s) {
    HostWindow& d = D();
    int want_w;
    bool changed, fresh = false;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        want_w = d.want_w;
        changed = d.mode_changed;
        d.mode_changed = false;
        if (d.frame_new) {
            s.pixels.swap(d.frame);
            s.pix_w = d.frame_w;
            s.pix_h = d.frame_h;
            d.frame_new = false;
            fresh = true;
        }
    }
    if (changed && want_w == 0 && s.window) close_window(s);
    if (changed && want_w != 0 && !s.window) open_window(s);
    return fresh;
}

// Presents a new picture, or the last one again where the window needs it; true if it did.
bool present(Screen& s, bool fresh) {
    if (!s.window || !s.renderer || s.pixels.empty() || !(fresh || s.repaint)) return false;
    if (s.pix_w != s.tex_w || s.pix_h != s.tex_h) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, s.pix_w, s.pix_h);
        s.tex_w = s.pix_w;
        s.tex_h = s.pix_h;
        fresh = true;
    }
    if (fresh && s.texture) SDL_UpdateTexture(s.texture, nullptr, s.pixels.data(), s.pix_w * 3);
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (s.texture) SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
    s.repaint = false;
    return true;
}

// Sleeps until the show posts something or the window has an event; false when SDL's wait fails.
bool wait_for_news(const Screen& s) {
    HostWindow& d = D();
    if (s.window && d.wake_with_sdl_events) {
        if (SDL_WaitEvent(nullptr) == 0) return false;
    } else {
        pollfd fds[2] = {{d.wake_fd, POLLIN, 0}, {s.connection_fd, POLLIN, 0}};
        ::poll(fds, s.connection_fd >= 0 ? 2 : 1, -1);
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
        if (s.window) update_title(s.window, &s.title_paused, &s.title_time);
        if (present(s, fresh)) continue;  // presenting may have queued events: look again before sleeping
        if (!d.running.load() || !wait_for_news(s)) break;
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

DisplayOpen display_start(bool fullscreen) {
    HostWindow& d = D();
    d.fullscreen = fullscreen;
    if (d.wake_fd < 0) d.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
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

void display_set_mode(int width, int height) {
    HostWindow& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.want_w = width;
    d.want_h = height;
    d.mode_changed = true;
    if (width == 0) {
        d.frame.clear();
        d.frame_new = true;
    }
    wake_display();
}

void display_post_frame(const uint8_t* rgb, int width, int height) {
    HostWindow& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.frame.assign(rgb, rgb + static_cast<size_t>(width) * height * 3);
    d.frame_w = width;
    d.frame_h = height;
    bool was_new = d.frame_new;
    d.frame_new = true;
    if (!was_new) wake_display();  // one wake per frame taken; a frame not yet taken is replaced
}
