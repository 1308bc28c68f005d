#!/usr/bin/env bash
# CPU used while the show plays in real time, per part of the show and per thread: one whole run
# headless and one in a window under Xvfb (both at once), sampled every half second from
# /proc/PID/task/*/stat. Each sample interval counts for the part its middle falls in, by the
# time since the program started (the show's clock starts some 50 ms later).
# Prints, for each run and part, the whole process and each thread in percent of one core.
# Usage: bench/cpu_per_part.sh [LUMO_BINARY [DATA_DIR]]   (default build/bin/lumo, build/data)
# Environment: LUMO_CPU_RUNS ("headless window" by default), LUMO_CPU_ARGS (more options for
# lumo, such as "--keys 40:esc" for a shorter run).
set -u
cd "$(dirname "$0")/.." || exit 1
lumo=${1:-build/bin/lumo} data=${2:-build/data}
runs=${LUMO_CPU_RUNS:-headless window}
hz=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/lumo-cpu-parts-XXXXXX)
trap 'rm -rf "$work"' EXIT
# lumo reads no config file of whoever runs this: its settings folder is an empty one.
mkdir -p "$work/config" && export XDG_CONFIG_HOME=$work/config
. tests/support/xvfb.sh

# The parts of the default show, in seconds of show time (from screenshots of a run on the
# virtual clock: the dark frames between the parts).
parts="title-1:0:18.0 title-2:18.0:33.3 scene-1:33.3:85.7 logo-effect:85.7:107.3 scene-2:107.3:153.0 finale:153.0:166.0"

# One line per thread: "seconds tid name ticks".
sample() {  # pid start
    local now
    now=$(date +%s.%N)
    for stat in /proc/"$1"/task/*/stat; do
        awk -v t="$(awk -v n="$now" -v s="$2" 'BEGIN {print n - s}')" '{
            line = $0; lp = index(line, "("); rp = 0
            for (i = length(line); i > 0; i--) if (substr(line, i, 1) == ")") { rp = i; break }
            name = substr(line, lp + 1, rp - lp - 1); gsub(/ /, "_", name)
            split(substr(line, rp + 2), f, " ")
            print t, substr(line, 1, lp - 2), name, f[12] + f[13]
        }' "$stat" 2>/dev/null
    done
}

measure() {  # label, then the command line
    local label=$1
    shift
    local start
    start=$(date +%s.%N)
    "$@" >"$work/$label.out" 2>"$work/$label.err" </dev/null &
    local pid=$!
    : >"$work/$label.samples"
    while kill -0 "$pid" 2>/dev/null; do
        sample "$pid" "$start" >>"$work/$label.samples"
        sleep 0.5
    done
    wait "$pid"
    echo "$label: $* (exit $?)" >"$work/$label.head"
}

report() {  # label
    cat "$work/$1.head"
    # Threads of one pool (llvmpipe-0, llvmpipe-1, ...) count as one.
    awk -v hz="$hz" -v parts="$parts" '
        BEGIN { n = split(parts, p, " "); for (i = 1; i <= n; i++) { split(p[i], q, ":"); name[i] = q[1]; from[i] = q[2]; to[i] = q[3] } }
        NR == 1 { main = $2 }
        { t = $1; tid = $2; th = $3; if (th ~ /-[0-9]+$/) sub(/-[0-9]+$/, "-*", th)
          if (tid in last_t) {
              mid = (t + last_t[tid]) / 2; d = $4 - last_k[tid]
              for (i = 1; i <= n; i++) if (mid >= from[i] && mid < to[i]) {
                  ticks[i, th] += d; total[i] += d; threads[th] = 1
                  # The time sampled in the part, once for each interval: by the main thread.
                  if (tid == main) span[i] += t - last_t[tid]
              }
          }
          last_t[tid] = t; last_k[tid] = $4 }
        END {
            for (i = 1; i <= n; i++) { all_ticks += total[i]; all_span += span[i] }
            if (all_span > 0) printf "  %-12s %6.1f %% of one core over %.0f s\n", "whole run", all_ticks / hz / all_span * 100, all_span
            for (i = 1; i <= n; i++) {
                if (span[i] <= 0) continue
                line = sprintf("  %-12s %6.1f %% of one core over %.0f s", name[i], total[i] / hz / span[i] * 100, span[i])
                for (th in threads) if (ticks[i, th] > 0) line = line sprintf(", %s %.1f", th, ticks[i, th] / hz / span[i] * 100)
                print line
            }
        }' "$work/$1.samples"
}

jobs_running=""
for run in $runs; do
    case $run in
        headless)
            # shellcheck disable=SC2086
            measure headless "$lumo" --data "$data" --headless ${LUMO_CPU_ARGS:-} &
            jobs_running="$jobs_running $!"
            ;;
        window)
            command -v Xvfb >/dev/null || { echo "window: skipped, Xvfb is not installed"; continue; }
            xvfb_start || { echo "window: skipped, Xvfb did not start"; continue; }
            # shellcheck disable=SC2086
            SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} measure window "$lumo" --data "$data" ${LUMO_CPU_ARGS:-} &
            jobs_running="$jobs_running $!"
            ;;
    esac
done
# shellcheck disable=SC2086
wait $jobs_running
for run in $runs; do [ -f "$work/$run.head" ] && report "$run"; done
