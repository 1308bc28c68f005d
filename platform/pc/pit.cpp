// The timer chip: channel 0 raises IRQ0 at the rate the sound kit programs.
#include <algorithm>
#include <cmath>

#include "platform/pc/machine_state.h"

namespace vpc {

Nanos pit_next_due() {
    const Pit& t = M().pit;
    return t.period > 0 ? t.next : NEVER;
}

void pit_acknowledge() {
    Pit& t = M().pit;
    t.next += t.period;
}

void pit_reset() { M().pit = Pit{}; }

}  // namespace vpc

using namespace vpc;

void machine_set_timer_rate(double rate) {
    Pit& t = M().pit;
    if (rate <= 0) {
        t.period = 0;
        t.next = NEVER;
        return;
    }
    Nanos period = static_cast<Nanos>(std::llround(SECOND / rate));
    if (period == t.period) return;
    Nanos now = clock_now();
    // The next interrupt comes one new period after the last one (or from now).
    Nanos last = t.period > 0 ? t.next - t.period : now;
    t.period = period;
    t.next = std::max(last + period, now + 1);
}
