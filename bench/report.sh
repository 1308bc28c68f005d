#!/usr/bin/env bash
# Reruns every figure of BENCHMARKS.md and prints them, each with the command that gave it.
#
# The benchmark programs repeat each benchmark, in random order among the others (so that a
# benchmark and its peer see the same load), and report medians (these machines are shared:
# single runs are noise); the whole-show figures are medians of several runs. Speed is judged by
# ratios to a peer in the same run: a fast path stays only where it makes the whole frame or part
# that runs it at least 1.5x faster, and bench_effects prints that ratio for each one it keeps.
# bench/compare.sh runs one benchmark program of two revisions in turns (BENCHMARKS.md names the
# revisions behind each fast path taken out).
# Usage: bench/report.sh [BUILD_DIR]   (default build; built with -DCMAKE_BUILD_TYPE=Release)
# Environment: LUMO_BENCH_REPS (repetitions of each benchmark, default 9), LUMO_BENCH_RUNS (runs of
# the whole show, default 5), LUMO_BENCH_FORMATS (recordings made, default "mp4"; also mkv, webm),
# LUMO_BENCH_SKIP (any of "micro show hires record startup rss cpu web"). The web figures need
# web/build.sh to have run and the npm package in web/ (cd web && npm ci).
set -u
cd "$(dirname "$0")/.." || exit 1
build=${1:-build}
bin=$build/bin data=$build/data lumo=$build/bin/lumo
reps=${LUMO_BENCH_REPS:-9} runs=${LUMO_BENCH_RUNS:-5} skip=${LUMO_BENCH_SKIP:-}
work=$(mktemp -d /tmp/lumo-report-XXXXXX)
trap 'rm -rf "$work"' EXIT
# lumo reads no config file of whoever runs this: its settings folder is an empty one.
mkdir -p "$work/config" && export XDG_CONFIG_HOME=$work/config
. tests/support/xvfb.sh
# The show's length on the virtual clock: 8293 ticks of 1/50 s (the golden run checks it).
show_seconds=165.86

wanted() { case " $skip " in *" $1 "*) return 1 ;; esac; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.3f", b - a}'; }

# One X server for every figure in a window; DISPLAY names it from then on.
start_xvfb() {
    [ -n "$xvfb_pid" ] && return 0
    command -v Xvfb >/dev/null && xvfb_start
}

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commit: $(git rev-parse --short HEAD 2>/dev/null), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo

if wanted micro; then
    for program in bench_gif bench_scene bench_animation bench_render bench_sort bench_effects; do
        echo "== $bin/$program --benchmark_repetitions=$reps --benchmark_report_aggregates_only --benchmark_enable_random_interleaving"
        "$bin/$program" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only \
            --benchmark_enable_random_interleaving >"$work/$program.txt" 2>&1
        # The figures follow the table: "what: value (target)".
        sed 's/\x1b\[[0-9;]*m//g' "$work/$program.txt" | grep -E '^[a-z0-9][^:]*: '
    done
    echo
fi

if wanted show; then
    echo "== time $lumo --data $data --headless --fast   ($runs runs, median)"
    for _ in $(seq "$runs"); do
        t=$(now)
        "$lumo" --data "$data" --headless --fast >/dev/null 2>&1 </dev/null
        since "$t"
        echo
    done >"$work/show.txt"
    elapsed=$(median <"$work/show.txt")
    echo "whole show on the virtual clock: $elapsed s for $show_seconds s, $(awk -v e="$elapsed" -v s="$show_seconds" 'BEGIN {printf "%.1f", s / e}') x real time (target >= 50 x); runs: $(tr '\n' ' ' <"$work/show.txt")"
    echo
fi

if wanted hires; then
    # The whole show with its 3D scenes at hires factors 1, 2 and 4, in turns.
    echo "== time $lumo --data $data --headless --fast --hires N   (N = 1, 2 and 4 in turns, $runs runs each, median)"
    for _ in $(seq "$runs"); do
        for n in 1 2 4; do
            t=$(now)
            "$lumo" --data "$data" --headless --fast --hires "$n" >/dev/null 2>&1 </dev/null
            echo "$n $(since "$t")"
        done
    done >"$work/hires.txt"
    for n in 1 2 4; do
        elapsed=$(awk -v n="$n" '$1 == n {print $2}' "$work/hires.txt" | median)
        echo "whole show at hires $n on the virtual clock: $elapsed s, $(awk -v e="$elapsed" -v s="$show_seconds" 'BEGIN {printf "%.1f", s / e}') x real time$([ "$n" = 4 ] && echo ' (target >= 10 x)')"
    done
    echo
fi

if wanted record; then
    for format in ${LUMO_BENCH_FORMATS:-mp4}; do
        file=$work/show.$format
        echo "== time $lumo --data $data --headless --record show.$format"
        t=$(now)
        "$lumo" --data "$data" --headless --record "$file" >/dev/null 2>"$work/record.err" </dev/null &
        pid=$!
        peak=0
        while kill -0 "$pid" 2>/dev/null; do
            used=$(du -sk "$work" 2>/dev/null | cut -f1)
            [ "${used:-0}" -gt "$peak" ] && peak=$used
            sleep 0.2
        done
        wait "$pid"
        status=$?
        elapsed=$(since "$t")
        if [ "$status" -ne 0 ] || [ ! -f "$file" ]; then
            echo "recording .$format: failed (exit $status): $(head -c 300 "$work/record.err")"
        else
            size=$(du -k "$file" | cut -f1)
            echo "recording .$format: $elapsed s, $(awk -v e="$elapsed" -v s="$show_seconds" 'BEGIN {printf "%.2f", s / e}') x real time; file $((size / 1024)) MiB; peak disk use while recording $((peak / 1024)) MiB"
        fi
        rm -f "$work"/show.*
    done
    echo
fi

# From the start of the program to its first frame: the screenshot at show time 0 (the moment
# the show's clock starts), taken by its file's time; median of the runs.
first_frame() {  # label, then options
    local label=$1
    shift
    for _ in $(seq "$runs"); do
        rm -rf "$work/shot" && mkdir "$work/shot"
        t=$(now)
        "$lumo" --data "$data" "$@" --shot-at 0 --shot-dir "$work/shot" --keys 0.3:esc >/dev/null 2>&1 </dev/null
        [ -f "$work/shot/shot-0000.00.png" ] &&
            awk -v a="$t" -v b="$(stat -c %.9Y "$work/shot/shot-0000.00.png")" 'BEGIN {printf "%.1f\n", (b - a) * 1000}'
    done >"$work/first.txt"
    echo "start-up to the first frame, $label: $(median <"$work/first.txt") ms; runs: $(tr '\n' ' ' <"$work/first.txt")"
}

if wanted startup; then
    echo "== $lumo --data $data [--headless] --shot-at 0 --keys 0.3:esc   ($runs runs, median)"
    first_frame headless --headless
    if start_xvfb; then
        SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} first_frame "in a window (Xvfb)"
    else
        echo "start-up in a window: skipped (no Xvfb)"
    fi
    echo
fi

if wanted rss; then
    echo "== /usr/bin/time -f %M $lumo --data $data [--headless] --fast   (the whole show)"
    /usr/bin/time -f %M -o "$work/rss" "$lumo" --data "$data" --headless --fast >/dev/null 2>&1 </dev/null
    echo "peak RSS, headless: $(($(cat "$work/rss") / 1024)) MiB"
    if start_xvfb; then
        SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} /usr/bin/time -f %M -o "$work/rss" \
            "$lumo" --data "$data" --fast >/dev/null 2>&1 </dev/null
        echo "peak RSS, in a window (Xvfb): $(($(cat "$work/rss") / 1024)) MiB"
    fi
    echo
fi

if wanted cpu; then
    # Both measurements at once: each plays the show in real time (about three minutes; the
    # window's in each scaling mode in turn, then headless: about eleven).
    if [ -x bench/cpu_usage.sh ]; then
        LUMO_CPU_INTERVAL=2 bench/cpu_usage.sh --scale all "$lumo" "$data" >"$work/cpu_usage.txt" 2>&1 &
        usage=$!
    fi
    echo "== bench/cpu_per_part.sh $lumo $data   (the whole show in real time, headless and in a window at once)"
    bench/cpu_per_part.sh "$lumo" "$data"
    if [ -n "${usage:-}" ]; then
        wait "$usage"
        echo "== LUMO_CPU_INTERVAL=2 bench/cpu_usage.sh --scale all $lumo $data   (whole runs, per thread; begun with the above)"
        cat "$work/cpu_usage.txt"
    fi
fi

if wanted web; then
    if [ -f build-web/site/lumo.wasm ] && [ -d web/node_modules/playwright-core ]; then
        echo "== node web/measure.js $lumo $data   (title sequences, 3-23 s)"
        node web/measure.js "$lumo" "$data"
        echo "== LUMO_PLAY_FROM=36 LUMO_PLAY_SECONDS=30 node web/measure.js $lumo $data   (the first scene)"
        LUMO_PLAY_FROM=36 LUMO_PLAY_SECONDS=30 node web/measure.js "$lumo" "$data"
    else
        echo "web: skipped (web/build.sh and cd web && npm ci first)"
    fi
fi
