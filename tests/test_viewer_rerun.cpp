// A seek back runs the program again from its entry: the machine leaves the program's stack at a
// halt, resets its devices and the program's state (the reset it was given), and calls the entry
// again. The keys the program's handler was sent before the moment, pressed live on the host, come
// again at their show times; those after it do not. Each run is a child process (the program ends
// with dos_exit).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

constexpr int MAX_BYTES = 32;

// The program's state: what its keyboard handler was sent, and when.
struct Sent {
    uint8_t byte;
    double at;
};
Sent sent[MAX_BYTES];
int sent_count = 0;
int runs = 0;

void timer() { outportb(0x20, 0x20); }
void keyboard() {
    const uint8_t byte = inportb(0x60);
    if (sent_count < MAX_BYTES) sent[sent_count++] = {byte, machine_show_time()};
    outportb(0x20, 0x20);
}

void halt_until(double t) {
    while (machine_show_time() < t) cpu_halt();
}

Sent first[MAX_BYTES];
int first_count = 0;

void print(const char* what, const Sent* bytes, int count) {
    std::fprintf(stderr, "%s:", what);
    for (int i = 0; i < count; ++i) std::fprintf(stderr, " %02x@%.9f", bytes[i].byte, bytes[i].at);
    std::fprintf(stderr, "\n");
}

// Presses keys on the host at 0.5 s (O) and 1.5 s (I), and at 2 s seeks 1 s back; the run again
// from the start is sent the O's press and release at the same show times as the first, and not
// the I, which came after the moment.
void entry() {
    ++runs;
    dos_set_vect(9, keyboard);
    dos_set_vect(8, timer);
    if (runs == 1) {
        halt_until(0.5);
        machine_key_event(0x18, true, false);
        machine_key_event(0x18, false, false);
        halt_until(1.5);
        machine_key_event(0x17, true, false);
        machine_key_event(0x17, false, false);
        halt_until(2.0);
        first_count = sent_count;
        for (int i = 0; i < sent_count; ++i) first[i] = sent[i];
        print("first run", first, first_count);
        machine_viewer_command(VIEWER_SEEK, -1.0);
        halt_until(1e9);  // left at a halt
    }
    halt_until(2.5);
    print("again", sent, sent_count);
    bool same = sent_count == 2 && first_count == 4;
    for (int i = 0; same && i < 2; ++i) same = sent[i].byte == first[i].byte && sent[i].at == first[i].at;
    std::fprintf(stderr, "run %d: %s\n", runs, same ? "the keys before the moment at their times" : "other keys");
    dos_exit(0);
}

void reset() { sent_count = 0; }

void run_twice() {
    static MachineOptions options;
    options.headless = true;
    options.fast = true;
    options.host_audio = false;
    machine_start(options);
    machine_run_show(entry, reset);
}

TEST(ViewerRerun, LiveKeysBeforeTheMomentComeAgainAtTheirTimes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_twice(), ::testing::ExitedWithCode(0),
                "first run: 18@0\\.5[0-9]* 98@0\\.5[0-9]* 17@1\\.5[0-9]* 97@1\\.5[0-9]*\n"
                "again: 18@0\\.5[0-9]* 98@0\\.5[0-9]*\n"
                "run 2: the keys before the moment at their times\n");
}

}  // namespace
