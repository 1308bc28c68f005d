// The rings in which a host keeps the input that it hands to the show's thread until the machine
// takes it (host/clock_input.h): key bytes and the viewer's commands, oldest first. A flood beyond
// a ring's size is dropped, as a keyboard buffer drops it. Locking is the host's own (natively a
// mutex between its threads; the page has one thread).
#pragma once

#include <cstdint>

namespace vpc {

template <typename T, unsigned N>
struct InputRing {
    static_assert(N > 0 && (N & (N - 1)) == 0, "the counts wrap around at a multiple of the size");
    T items[N];
    unsigned head = 0, tail = 0;  // how many were taken, and put

    bool empty() const { return head == tail; }
    void put(const T& item) {
        if (tail - head < N) items[tail++ % N] = item;
    }
    bool take(T* item) {
        if (empty()) return false;
        *item = items[head++ % N];
        return true;
    }
};

// A viewer command as the host posted it (ViewerCommand, platform/machine.h).
struct PostedCommand {
    int command;
    double argument;
};

using KeyRing = InputRing<uint8_t, 256>;
using CommandRing = InputRing<PostedCommand, 64>;

}  // namespace vpc
