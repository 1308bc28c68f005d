// --from: how long the lumo program takes to reach a part of the show (on the virtual clock,
// headless, ended with Esc just after it), against the run that plays every frame up to there.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/default_data.h"

extern char** environ;

namespace {

// Runs lumo with these arguments, its output thrown away; false if it did not end with status 0.
bool run_lumo(const std::vector<std::string>& args) {
    std::vector<std::string> all = {LUMO_PROGRAM, "--headless", "--fast", "--data", default_data_dir()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failed = posix_spawn(&pid, LUMO_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The finale begins at about 152.8 s.
void BM_FromFinale(benchmark::State& state) {
    for (auto _ : state)
        if (!run_lumo({"--from", "finale", "--keys", "153:esc"})) state.SkipWithError("lumo failed");
}
BENCHMARK(BM_FromFinale)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A moment late in the second scene: that scene is drawn frame by frame from its start.
void BM_From150(benchmark::State& state) {
    for (auto _ : state)
        if (!run_lumo({"--from", "150", "--keys", "150.1:esc"})) state.SkipWithError("lumo failed");
}
BENCHMARK(BM_From150)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Every frame up to the finale.
void BM_PlayToFinale(benchmark::State& state) {
    for (auto _ : state)
        if (!run_lumo({"--keys", "153:esc"})) state.SkipWithError("lumo failed");
}
BENCHMARK(BM_PlayToFinale)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
