#!/usr/bin/env bash
# Fuzzes every target for SECONDS each with libFuzzer, AddressSanitizer and UBSan, on an engine
# built with coverage (clang, in build-fuzz/). Seeds are made at run time from the default data
# set and, when they lie beside the checkout, the shared test files. Fails on any report; what
# libFuzzer found stays in build-fuzz/fuzz/corpus/, a crashing input in build-fuzz/fuzz/artifacts/.
#   fuzz/run.sh SECONDS [TARGET...]     (TARGET: picture, scene; default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
    exit 2
fi
shift
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES $LUMO_FUZZ_PACKAGES

build=${LUMO_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_LIBFUZZER=ON \
    -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF >/dev/null
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(picture scene)
cmake --build "$build" -j "$jobs" --target lumo-data "${targets[@]/#/fuzz_}" >/dev/null

# Seeds: every picture and scene of the default data set, and the shared 3DS files.
work="$build/fuzz"
rm -rf "$work/seeds"
mkdir -p "$work/seeds/picture" "$work/seeds/scene" "$work/artifacts"
cp "$build"/data/textures/*.gif "$work/seeds/picture/"
cp "$build"/data/objects/*.3ds "$work/seeds/scene/"
shared=../shared/testdata/3ds
if [ -d "$shared" ]; then
    find "$shared" -maxdepth 1 -type f -iname '*.3ds' -exec cp {} "$work/seeds/scene/" \;
else
    echo "fuzz: no shared test files in $shared; seeding from the default data set alone"
fi

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for t in "${targets[@]}"; do
    corpus="$work/corpus/$t"
    log="$work/$t.log"
    mkdir -p "$corpus" "$work/seeds/$t"
    echo "fuzz_$t: ${seconds}s"
    if ! "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/$t-" "$corpus" "$work/seeds/$t" >"$log" 2>&1 ||
        grep -qE "runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY: " "$log"; then
        echo "fuzz_$t: a report; see $log" >&2
        grep -E "runtime error|ERROR|SUMMARY|Test unit written" "$log" | head -20 >&2
        status=1
        continue
    fi
    # Coverage when the seeds were read and at the end, and how many inputs ran.
    grep -E "INITED|DONE" "$log" | sed "s/^/  /"
    grep -E "stat::number_of_executed_units" "$log" | sed "s/^/  /"
done
exit $status
