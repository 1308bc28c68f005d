// The timer chip: channel 0 raises IRQ0 at the rate the sound kit programs.
#include <algorithm>
#include <cmath>

#include "platform/machine_state.h"

using namespace vpc;

void machine_set_timer_rate(double rate) {
    Machine& m = M();
    {
        std::lock_guard<std::mutex> lock(m.timer_mutex);
        if (rate <= 0) {
            m.timer_period = 0;
            m.next_timer = NEVER;
        } else {
            Nanos period = static_cast<Nanos>(std::llround(SECOND / rate));
            if (period != m.timer_period) {
                Nanos now = now_ns();
                // The next interrupt comes one new period after the last one (or from now).
                Nanos last = m.timer_period > 0 ? m.next_timer - m.timer_period : now;
                m.timer_period = period;
                m.next_timer = std::max(last + period, now + 1);
            }
        }
    }
    m.pic_wake.notify_all();
}
