#!/usr/bin/env bash
# One benchmark program of two builds, run in turns: the figures of a change, or of a fast path
# and the plain procedure in its place, side by side in the same run, as a ratio of medians.
#
# Usage: bench/compare.sh A B PROGRAM [FILTER]
#   A, B     build directories (with bin/PROGRAM and data/), or git revisions of this
#            repository, each built once (Release, benchmarks on) into /tmp/lumo-rev-COMMIT
#   PROGRAM  bench_render, bench_sort, bench_effects, ...
#   FILTER   the benchmarks to run (--benchmark_filter), all by default
# Environment: LUMO_COMPARE_ROUNDS (rounds, default 15; each runs every benchmark once in each
# build, A first in odd rounds and B first in even ones).
# Prints, for each benchmark: the median time in A, in B, and B / A.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 3 ]; then
    sed -n '5,12p' "$0" >&2
    exit 2
fi
a=$1 b=$2 program=$3 filter=${4:-.}
rounds=${LUMO_COMPARE_ROUNDS:-15}
work=$(mktemp -d /tmp/lumo-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
# lumo (which bench_from runs) reads no config file of whoever runs this: its settings folder is
# an empty one.
mkdir -p "$work/config" && export XDG_CONFIG_HOME=$work/config

# The build directory of a build directory or of a revision.
build_of() {
    if [ -x "$1/bin/$program" ]; then
        echo "$1"
        return
    fi
    local commit
    commit=$(git rev-parse --verify --quiet "$1^{commit}") || {
        echo "compare: $1 is neither a build directory with bin/$program nor a revision" >&2
        return 1
    }
    local dir=/tmp/lumo-rev-$commit
    if [ ! -x "$dir/build/bin/$program" ]; then
        mkdir -p "$dir/src"
        git archive "$commit" | tar -x -C "$dir/src"
        cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=ON \
            >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; return 1; }
        ninja -C "$dir/build" -j8 "$program" lumo-data >"$dir/build.log" 2>&1 || { tail -30 "$dir/build.log" >&2; return 1; }
    fi
    echo "$dir/build"
}

build_a=$(build_of "$a")
build_b=$(build_of "$b")

# One run: "side name nanoseconds" a line, from the program's JSON file (one field a line).
run() {
    "$2/bin/$program" --benchmark_filter="$filter" --benchmark_out="$work/run.json" --benchmark_out_format=json \
        >/dev/null 2>&1 || { echo "compare: $2/bin/$program failed" >&2; return 1; }
    awk -v side="$1" '
        function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
        /"name":/ { name = value($0) }
        /"real_time":/ { time = value($0) }
        /"time_unit":/ {
            unit = value($0)
            print side, name, time * (unit == "us" ? 1e3 : unit == "ms" ? 1e6 : unit == "s" ? 1e9 : 1)
        }' "$work/run.json"
}

for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        run A "$build_a" && run B "$build_b"
    else
        run B "$build_b" && run A "$build_a"
    fi
done >"$work/times"

echo "A = $a ($build_a)"
echo "B = $b ($build_b)"
echo "$program, $rounds rounds in turns, medians; load $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
    { t[$1, $2, ++n[$1, $2]] = $3; names[$2] = 1 }
    function median(side, name,    k, m, v, i, j, x) {
        m = n[side, name]
        for (k = 1; k <= m; ++k) v[k] = t[side, name, k]
        for (i = 2; i <= m; ++i) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; --j) v[j + 1] = v[j]; v[j + 1] = x }
        return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    END {
        for (name in names) {
            if (!n["A", name] || !n["B", name]) continue
            a = median("A", name); b = median("B", name)
            printf "%s: A %.2f us, B %.2f us, B / A %.3f\n", name, a / 1e3, b / 1e3, b / a
        }
    }' "$work/times" | sort
