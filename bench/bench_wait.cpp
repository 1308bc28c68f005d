// The CPU share of the show's waits in real time: a tick wait and a run of retrace waits, each a
// second long, against a plain spinning wait on the same counter in the same run.
#include <benchmark/benchmark.h>

#include <ctime>

#include "platform/machine.h"
#include "platform/pc.h"
#include "show/clock.h"
#include "show/palette.h"

namespace {

double process_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void start_real_time_machine() {
    static bool started = false;
    if (started) return;
    started = true;
    static MachineOptions options;
    options.headless = true;
    options.host_audio = false;
    machine_start(options);
    ticks_per_second = 100;
    install_timer_handler();
    machine_set_timer_rate(100);
}

template <typename Wait>
void measure(benchmark::State& state, Wait wait) {
    start_real_time_machine();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double c0 = process_cpu_seconds(), w0 = machine_time();
        wait();
        cpu += process_cpu_seconds() - c0;
        wall += machine_time() - w0;
    }
    state.counters["cpu_share_of_one_core"] = cpu / wall;
}

void BM_TickWait(benchmark::State& state) {
    measure(state, [] {
        reset_sequence_ticks();
        wait_sequence_ticks(100);
    });
}

void BM_RetraceWaits(benchmark::State& state) {
    measure(state, [] {
        for (int i = 0; i < 70; ++i) wait_for_retrace_end();
    });
}

// The peer: the same wait without halting between reads. It reads the input status port
// instead, a machine call that only polls: the tick comes at a machine call (one processor), and
// a loop with none between its reads would never see it.
void BM_SpinningTickWait(benchmark::State& state) {
    measure(state, [] {
        reset_sequence_ticks();
        while (sequence_ticks < 100) inportb(0x3DA);
    });
}

}  // namespace

BENCHMARK(BM_TickWait)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetraceWaits)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpinningTickWait)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
