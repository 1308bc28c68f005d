// The host display: an SDL2 window on its own thread that shows the pictures the virtual CRT
// takes, 4:3 with sharp pixels, and turns the host's keys into set-1 scancodes.
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/machine_internal.h"

namespace {

// Runs the host window on one thread that makes, uses and destroys the SDL objects, while other
// threads reach it through one shared Display. display_start launches that thread and blocks until
// SDL has come up or failed. After that, display_set_mode and display_post_frame leave the wanted
// mode and the newest picture under the mutex, and each pass of display_loop takes them, opens or
// closes the window, handles the host's events and draws. Keys go the other way, as calls into the
// machine made on the display thread. display_stop clears the running flag and waits for the loop
// to finish.
struct Display {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ready_cv;
    // Set once SDL's start has been tried, whether it worked or not; ok holds the result.
    bool ready = false;
    bool ok = false;
    // Atomic because the loop tests it without taking the mutex.
    std::atomic<bool> running{false};
    // Written before the thread starts and from then on by the display thread alone, so it needs
    // no lock.
    bool fullscreen = false;

    // Posted by the show's thread, taken by the display thread.
    int want_w = 0, want_h = 0;  // 0 × 0: no window
    // A flag and not a queue: two mode changes between passes of the loop collapse into the later
    // one.
    bool mode_changed = false;
    std::vector<uint8_t> frame;
    int frame_w = 0, frame_h = 0;
    bool frame_new = false;
};

// Made on first use and never deleted, so no destructor runs at exit on a std::thread that may
// still be joinable, which would terminate the process.
Display& D() {
    static Display* d = new Display;
    return *d;
}

// One row of the key table. The code alone does not identify a key: Return and keypad Enter are
// both 0x1C and differ in extended.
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

// Linear search of the table; null for a host key with no row, which the caller then drops.
const HostKey* find_key(SDL_Scancode sc) {
    for (const HostKey& k : HOST_KEYS)
        if (k.sdl == sc) return &k;
    return nullptr;
}

// The window's title: "Lumo", or while the viewer's pause holds the machine, where it stands.
void update_title(SDL_Window* window, bool* shown_paused, double* shown_time) {
    double time = 0;
    // Called on every pass of the loop, so the title is set again just when the text would differ:
    // on pausing, on resuming, or when the time moves during a pause. While the machine runs, a
    // changing time is ignored.
    bool paused = machine_paused(&time);
    if (paused == *shown_paused && (!paused || time == *shown_time)) return;
    *shown_paused = paused;
    *shown_time = time;
    char title[64];
    if (paused)
        std::snprintf(title, sizeof title, "Lumo (paused at %.2f s)", time);
    else
        std::snprintf(title, sizeof title, "Lumo");
    SDL_SetWindowTitle(window, title);
}

void display_loop() {
    Display& d = D();
    // SDL reads this hint when a texture is created, so it has to be set before the first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Keeps SDL from catching SIGINT and SIGTERM and turning them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool ok;
    {
        QuietStderr quiet;
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    {
        // Published on failure too, since display_start waits for ready and would otherwise block
        // for good.
        std::lock_guard<std::mutex> lock(d.mutex);
        d.ok = ok;
        d.ready = true;
    }
    d.ready_cv.notify_all();
    if (!ok) return;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int tex_w = 0, tex_h = 0;
    std::vector<uint8_t> pixels;
    int pix_w = 0, pix_h = 0;
    bool title_paused = false;
    double title_time = 0;
    bool step_key_down = false;  // a . press that stepped the paused machine, until its release

    while (d.running.load()) {
        int want_w;
        bool changed, fresh = false;
        {
            // Held just long enough to take what was posted. The SDL calls below run unlocked, so
            // a thread posting a frame does not wait for the vertical sync.
            std::lock_guard<std::mutex> lock(d.mutex);
            want_w = d.want_w;
            changed = d.mode_changed;
            d.mode_changed = false;
            if (d.frame_new) {
                // Swapping avoids a copy under the lock and hands the old buffer back, so its
                // memory can serve the next post.
                pixels.swap(d.frame);
                pix_w = d.frame_w;
                pix_h = d.frame_h;
                d.frame_new = false;
                fresh = true;
            }
        }
        // Acts only on going from no window to a window or back. A change between two nonzero
        // modes keeps the window; the texture follows the size of the frames further down.
        if (changed) {
            if (want_w == 0 && window) {
                if (texture) SDL_DestroyTexture(texture);
                SDL_DestroyRenderer(renderer);
                SDL_DestroyWindow(window);
                window = nullptr;
                renderer = nullptr;
                texture = nullptr;
                // A zero size matches no picture, so the next window gets a new texture even if
                // the frames keep their old size.
                tex_w = tex_h = 0;
            } else if (want_w != 0 && !window) {
                Uint32 flags = SDL_WINDOW_RESIZABLE | (d.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                window = SDL_CreateWindow("Lumo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
                // A new window starts with the plain title; resetting the remembered state makes
                // update_title write the paused one again if the machine is held.
                title_paused = false;
                if (window) {
                    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
                    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
                    // Every mode fills a 4:3 screen, as on a CRT.
                    if (renderer) SDL_RenderSetLogicalSize(renderer, 640, 480);
                }
            }
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Closing the window is passed on as a press and release of Esc (0x01). The loop
            // itself goes on until display_stop.
            if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                machine_key_event(0x01, true, false);
                machine_key_event(0x01, false, false);
            } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
                bool down = e.type == SDL_KEYDOWN;
                if (down && e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
                    if (window) {
                        d.fullscreen = !d.fullscreen;
                        SDL_SetWindowFullscreen(window, d.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                    }
                    continue;
                }
                // The scancode names the key's position, not its letter, so the mapping does not
                // depend on the host's keyboard layout.
                SDL_Scancode sc = e.key.keysym.scancode;
                // The viewer's keys: the show never sees them.
                if (sc == SDL_SCANCODE_PAUSE || sc == SDL_SCANCODE_F9) {
                    if (down && !e.key.repeat) machine_toggle_pause();
                    continue;
                }
                if (sc == SDL_SCANCODE_F12) {
                    // pixels belongs to this thread, so the snapshot needs no lock; it gets the
                    // last frame taken, at its own size and not the window's.
                    if (down && !e.key.repeat && !pixels.empty()) take_snapshot(pixels.data(), pix_w, pix_h);
                    continue;
                }
                // A press steps only while paused; otherwise the key reaches the show as 0x34.
                // Once a press has stepped, its release is swallowed even if the machine was
                // resumed in between, so the show gets no release without a press. Repeats are let
                // through, so holding the key keeps stepping.
                if (sc == SDL_SCANCODE_PERIOD && (step_key_down || (down && machine_paused(nullptr)))) {
                    step_key_down = down;
                    if (down) machine_step_refresh();
                    continue;
                }
                if (const HostKey* k = find_key(sc)) machine_key_event(k->code, down, k->extended);
            }
        }
        if (window) update_title(window, &title_paused, &title_time);
        if (window && renderer && !pixels.empty()) {
            if (pix_w != tex_w || pix_h != tex_h) {
                if (texture) SDL_DestroyTexture(texture);
                texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, pix_w, pix_h);
                tex_w = pix_w;
                tex_h = pix_h;
                // A new texture has no defined contents, so it is filled from pixels even when no
                // new frame came in this pass.
                fresh = true;
            }
            // Rows are packed RGB without padding: a 320-pixel row is 960 bytes.
            if (fresh && texture) SDL_UpdateTexture(texture, nullptr, pixels.data(), pix_w * 3);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            // Also blackens the bars beside the 4:3 area when the window has another shape.
            SDL_RenderClear(renderer);
            if (texture) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);  // paced by the host's vertical sync
        } else {
            // Nothing is presented here, so the sleep keeps the loop from spinning while it still
            // polls events.
            SDL_Delay(5);
        }
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

}  // namespace

bool display_start(bool fullscreen) {
    Display& d = D();
    d.fullscreen = fullscreen;
    // Must be set before the thread starts, or the loop could find it false and end at once.
    d.running.store(true);
    d.thread = std::thread(display_loop);
    std::unique_lock<std::mutex> lock(d.mutex);
    // The predicate covers a notification sent before this wait began, as well as spurious
    // wakeups.
    d.ready_cv.wait(lock, [&] { return d.ready; });
    if (!d.ok) {
        lock.unlock();
        d.running.store(false);
        d.thread.join();
        return false;
    }
    return true;
}

void display_stop() {
    Display& d = D();
    // The exchange lets one caller through; a second stop, or one without a successful start,
    // returns here.
    if (!d.running.exchange(false)) return;
    if (d.thread.joinable()) {
        // A thread cannot join itself, so a stop called from the display thread detaches it, and
        // the loop ends at its next test of running.
        if (d.thread.get_id() == std::this_thread::get_id())
            d.thread.detach();
        else
            d.thread.join();
    }
}

bool display_running() { return D().running.load(); }

void display_set_mode(int width, int height) {
    Display& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.want_w = width;
    d.want_h = height;
    d.mode_changed = true;
    // Posting an empty frame clears the loop's own copy too, so a window opened later does not
    // show the last picture of the old mode.
    if (width == 0) {
        d.frame.clear();
        d.frame_new = true;
    }
}

// Copies width × height × 3 bytes, 192000 for 320×200, so the caller may reuse its buffer on
// return. A frame not yet taken is replaced: the display shows the newest and may skip some.
void display_post_frame(const uint8_t* rgb, int width, int height) {
    Display& d = D();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.frame.assign(rgb, rgb + static_cast<size_t>(width) * height * 3);
    d.frame_w = width;
    d.frame_h = height;
    d.frame_new = true;
}
