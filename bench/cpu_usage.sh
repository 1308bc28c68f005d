#!/usr/bin/env bash
# CPU used by a whole real-time run of the show, per thread, sampled every few seconds from
# /proc/PID/task/*/stat. Two runs: in a 960x720 window under Xvfb (1280x1024x24) and headless;
# the window's run once for each scaling mode asked for (lumo --scale).
# Prints, for each run, the whole process and each thread as percent of one core averaged over
# the run, and the peak of the whole process over one sampling interval.
# Usage: bench/cpu_usage.sh [--scale MODES] [LUMO_BINARY [DATA_DIR]]
#   MODES: sharp, integer or nearest, several separated by commas, or all (default: sharp, lumo's
#   own default); LUMO_BINARY and DATA_DIR default to build/bin/lumo and build/data.
# Environment: LUMO_CPU_INTERVAL (seconds between samples, default 5), LUMO_CPU_SECONDS (cut the
# run short after that many seconds with Esc; default: the whole show), LUMO_CPU_RUNS ("window
# headless" by default), LUMO_CPU_ARGS (more options for lumo, such as "--hires 4"), and anything
# SDL reads (SDL_RENDER_DRIVER, SDL_AUDIODRIVER).
set -u
cd "$(dirname "$0")/.."
modes=sharp
case ${1:-} in
    --scale) modes=${2:?--scale takes sharp, integer, nearest or all}; shift 2 ;;
    --scale=*) modes=${1#--scale=}; shift ;;
esac
[ "$modes" = all ] && modes=sharp,integer,nearest
modes=${modes//,/ }
for mode in $modes; do
    case $mode in
        sharp | integer | nearest) ;;
        *) echo "cpu_usage.sh: --scale takes sharp, integer, nearest or all, not '$mode'" >&2; exit 2 ;;
    esac
done
lumo=${1:-build/bin/lumo} data=${2:-build/data}
interval=${LUMO_CPU_INTERVAL:-5}
runs=${LUMO_CPU_RUNS:-window headless}
hz=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/lumo-cpu-XXXXXX)
# lumo reads no config file of whoever runs this: its settings folder is an empty one.
mkdir -p "$work/config" && export XDG_CONFIG_HOME=$work/config
. tests/support/xvfb.sh

# Total user+system ticks of each thread of $1, one "tid name ticks" line each.
thread_ticks() {
    for stat in /proc/"$1"/task/*/stat; do
        # The name is in parentheses and may hold spaces: fields after it are counted from ')'.
        awk '{
            line = $0; lp = index(line, "("); rp = 0
            for (i = length(line); i > 0; i--) if (substr(line, i, 1) == ")") { rp = i; break }
            name = substr(line, lp + 1, rp - lp - 1); gsub(/ /, "_", name)
            split(substr(line, rp + 2), f, " ")
            tid = substr(line, 1, lp - 2)
            print tid, name, f[12] + f[13]
        }' "$stat" 2>/dev/null
    done
}

measure() {  # label, then the command line
    local label=$1
    shift
    "$@" >"$work/$label.out" 2>"$work/$label.err" </dev/null &
    local pid=$! start
    start=$(date +%s.%N)
    local prev_total=0 peak=0 last_at=$start
    : >"$work/$label.samples"
    while kill -0 "$pid" 2>/dev/null; do
        sleep "$interval"
        thread_ticks "$pid" >"$work/$label.now" || true
        [ -s "$work/$label.now" ] || continue
        cp "$work/$label.now" "$work/$label.last"
        last_at=$(date +%s.%N)
        local total
        total=$(awk '{s += $3} END {print s + 0}' "$work/$label.now")
        peak=$(awk -v a="$total" -v b="$prev_total" -v p="$peak" -v hz="$hz" -v dt="$interval" \
            'BEGIN {v = (a - b) / hz / dt * 100; print (v > p ? v : p)}')
        prev_total=$total
        if [ -n "${LUMO_CPU_SECONDS:-}" ] && awk -v s="$start" -v n="$(date +%s.%N)" -v l="$LUMO_CPU_SECONDS" \
            'BEGIN {exit !(n - s >= l)}'; then
            kill -INT "$pid" 2>/dev/null
        fi
    done
    wait "$pid"
    local status=$? elapsed
    elapsed=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN {print n - s}')
    echo "== $label: $* (exit $status, ${elapsed%.*} s)"
    # A process's threads are not readable after it ended: the averages are those of the time
    # up to the last sample.
    elapsed=$(awk -v s="$start" -v n="$last_at" 'BEGIN {print n - s}')
    # Threads of one pool (llvmpipe-0, llvmpipe-1, ...) are summed into one line.
    awk -v hz="$hz" -v t="$elapsed" -v peak="$peak" '
        {n = $2; if (n ~ /-[0-9]+$/) {sub(/-[0-9]+$/, "-*", n)}; ticks[n] += $3; count[n]++; total += $3}
        END {
            printf "  whole process        %6.1f %% of one core (peak %.1f %% over one interval)\n", total / hz / t * 100, peak
            for (n in ticks) printf "  %-20s %6.1f %% (%d thread%s)\n", n, ticks[n] / hz / t * 100, count[n], (count[n] > 1 ? "s" : "")
        }' "$work/$label.last"
}

for run in $runs; do
    case $run in
        window)
            command -v Xvfb >/dev/null || { echo "window: skipped, Xvfb is not installed"; continue; }
            for mode in $modes; do
                xvfb_start || { echo "window: skipped, Xvfb did not start"; continue 2; }
                SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} measure "window-$mode" "$lumo" --data "$data" --scale "$mode" ${LUMO_CPU_ARGS:-}
                xvfb_stop
            done
            ;;
        headless)
            measure headless "$lumo" --data "$data" --headless ${LUMO_CPU_ARGS:-}
            ;;
    esac
done
rm -rf "$work"
