// The POSIX host under the virtual PC: the steady clock, the sleep of a halted processor, the
// input that other host threads and signals hand to it, and the show started again from its
// entry (an exception thrown from the machine call where the seek back is taken, caught in
// host_run_show).
#include "platform/host/clock_input.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/host/encoder.h"
#include "platform/host/input_ring.h"

namespace vpc {

namespace {

struct Host {
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    std::mutex mutex;  // the rings, between the display thread and the show's thread
    std::condition_variable input;
    KeyRing keys;
    std::atomic<bool> keys_waiting{false};  // looked at without the mutex at every machine call
    CommandRing commands;  // the viewer's
    std::atomic<bool> commands_waiting{false};
};

Host& H() {
    static Host* h = new Host;  // never destroyed: other threads may post until _Exit
    return *h;
}

// What the signal handlers touch, and nothing else: lock-free atomics with constant
// initialisation, so that a handler neither allocates nor takes a lock, at any moment.
struct Escape {
    std::atomic<bool> armed{false};      // the show's keyboard handler is in
    std::atomic<bool> was_armed{false};  // it was in once (the show ran)
    std::atomic<bool> requested{false};
    std::atomic<bool> ever{false};
    std::atomic<int> signals{0};  // Ctrl+C, SIGTERM and SIGHUP received
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
constinit Escape escape;

// Ctrl+C, SIGTERM and SIGHUP end the show as Esc does, and a recording is finished with what was
// shown. Once the show has ended by itself (its keyboard handler is out again) the first one
// lets that end go on: a recording is still being finished; --loop plays no more runs. Before
// the show has its keyboard handler, or when a second one comes while the first is being carried
// out, the user will not wait: a recording is abandoned (ffmpeg ended, its file removed) and the
// program ends by the signal.
void on_terminal_signal(int sig) {
    const bool first = escape.signals.fetch_add(1) == 0;
    if (!first || !escape.was_armed.load()) {
        encoder_abandon();
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    // A signal handler may not take the mutex: the halted processor sees the request at its
    // next wake, which is never more than a retrace away. While the show's keyboard handler is
    // out (its end is under way) the request waits: a show that runs again (--loop) does not,
    // and one that starts again is sent it as soon as its handler is in.
    escape.requested.store(true);
    escape.ever.store(true);
}

// Ctrl+\ quits at once, as it does any program; a recording is abandoned rather than left half
// made under its temporary name.
void on_quit_signal(int sig) {
    encoder_abandon();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void host_start() {
    H().epoch = std::chrono::steady_clock::now();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, on_terminal_signal);
    ::signal(SIGQUIT, on_quit_signal);
    // A full disk (or a file size limit) is an error to report, not a signal that kills.
    ::signal(SIGXFSZ, SIG_IGN);
}

Nanos host_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - H().epoch)
        .count();
}

void host_sleep_until(Nanos t) {
    Host& h = H();
    std::unique_lock<std::mutex> lock(h.mutex);
    h.input.wait_until(lock, h.epoch + std::chrono::nanoseconds(t),
                       [&] {
                           return !h.keys.empty() || (escape.requested.load() && escape.armed.load()) ||
                                  !h.commands.empty();
                       });
}

void host_give_turn() {}

void host_push_key_byte(uint8_t byte) {
    Host& h = H();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.keys.put(byte);
        h.keys_waiting.store(true);
    }
    h.input.notify_all();
}

bool host_take_key_byte(uint8_t* byte) {
    Host& h = H();
    if (!h.keys_waiting.load()) return false;
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.keys.take(byte)) return false;
    h.keys_waiting.store(!h.keys.empty());
    return true;
}

bool host_input_waiting() {
    return H().keys_waiting.load() || (escape.requested.load() && escape.armed.load());
}

void host_arm_escape(bool armed) {
    if (armed) escape.was_armed.store(true);
    escape.armed.store(armed);
}

void host_request_escape() {
    Host& h = H();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        escape.requested.store(true);
        escape.ever.store(true);
    }
    h.input.notify_all();
}

bool host_take_escape_request() {
    if (!escape.armed.load() || !escape.requested.load()) return false;
    return escape.requested.exchange(false);
}

bool host_escape_was_requested() { return escape.ever.load(); }

int host_signals_received() { return escape.signals.load(); }

void host_post_viewer_command(int command, double argument) {
    Host& h = H();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.commands.put({command, argument});
        h.commands_waiting.store(true);
    }
    h.input.notify_all();
}

bool host_take_viewer_command(int* command, double* argument) {
    Host& h = H();
    // Looked at on every machine call: a load first, as the key ring does.
    if (!h.commands_waiting.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(h.mutex);
    PostedCommand c;
    if (!h.commands.take(&c)) return false;
    *command = c.command;
    *argument = c.argument;
    h.commands_waiting.store(!h.commands.empty());
    return true;
}

// The window asks machine_paused.
void host_publish_pause(bool, double) {}

namespace {

// Thrown by the machine to leave the show's stack; nothing of the show catches it.
struct ShowRestart {};

// Standard output while the show's output is held: the file it was, kept aside (-1: not held).
int held_standard_output = -1;

}  // namespace

void host_run_show(void (*entry)(), void (*again)()) {
    for (;;) {
        try {
            entry();
        } catch (const ShowRestart&) {
            again();
            continue;
        }
        std::abort();  // the entry ends the program: it never returns
    }
}

void host_unwind_show() { throw ShowRestart{}; }

// While held, file descriptor 1 is /dev/null; what other threads print then (F12's name, in the
// moment a seek back takes) goes there too.
void host_hold_show_output(bool held) {
    std::fflush(stdout);
    if (held && held_standard_output < 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        held_standard_output = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (held_standard_output >= 0) ::dup2(null, 1);
        ::close(null);
    } else if (!held && held_standard_output >= 0) {
        ::dup2(held_standard_output, 1);
        ::close(held_standard_output);
        held_standard_output = -1;
    }
}

}  // namespace vpc
