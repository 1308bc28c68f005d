#!/usr/bin/env bash
# --loop on the virtual clock: the show plays again and again, each run from its start, so that
# the screenshots of the second run are those of the first, byte for byte, and those of a run
# without --loop; the status lines come once and the credit line once a run; SIGTERM ends it with
# status 0, the screenshots that the last run did not come to taken by the runs before, also
# when it comes between two runs, and one that a seek passed taken by the next run. In a window under Xvfb, the same window stays open from one run
# to the next.
# Usage: loop_test.sh LUMO_BINARY DATA_DIR WORK_DIR
set -u
lumo=$1 data=$2 work=$3
for tool in Xvfb xdotool cmp; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$data/lumo-mx.s3m" ] || { echo "skipped: no data set in $data"; exit 77; }
rm -rf "$work" && mkdir -p "$work/once" "$work/loop/first"
lumo_pid=""
trap '[ -n "$lumo_pid" ] && kill $lumo_pid 2>/dev/null' EXIT
failures=0 passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passed=$((passed + 1)); }
# A title card, the first scene, the finale.
shots=3.5,60,158
names="shot-0003.50.png shot-0060.00.png shot-0158.00.png"

"$lumo" --no-config --data "$data" --headless --fast --shot-at $shots --shot-dir "$work/once" >/dev/null 2>&1 ||
    fail "the run without --loop failed"

# Each screenshot of the first run is moved aside as it comes; the second run writes it again.
# (A run takes 4 s here, well over a minute under ThreadSanitizer: the bounds are for the latter.)
before=$failures
"$lumo" --no-config --data "$data" --headless --fast --loop --shot-at $shots --shot-dir "$work/loop" \
    >"$work/loop.out" 2>"$work/loop.err" </dev/null &
lumo_pid=$!
second=0
for _ in $(seq 4800); do
    second=0
    for name in $names; do
        if [ -f "$work/loop/$name" ]; then
            if [ -f "$work/loop/first/$name" ]; then
                second=$((second + 1))
            else
                mv "$work/loop/$name" "$work/loop/first/$name"
            fi
        fi
    done
    [ "$second" -eq 3 ] && break
    kill -0 "$lumo_pid" 2>/dev/null || break
    sleep 0.05
done
[ "$second" -eq 3 ] || fail "the second run's screenshots did not all come within 240 s"
for name in $names; do
    cmp -s "$work/once/$name" "$work/loop/first/$name" || fail "$name: the first run's is not that of a run alone"
    cmp -s "$work/loop/first/$name" "$work/loop/$name" || fail "$name: the second run's is not the first's"
done
kill -0 "$lumo_pid" 2>/dev/null || fail "--loop ended by itself"
[ "$failures" -eq "$before" ] && pass "the second run's screenshots are the first's"

kill -TERM "$lumo_pid"
for _ in $(seq 50); do kill -0 "$lumo_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$lumo_pid" 2>/dev/null && fail "SIGTERM did not end --loop within 5 s"
wait "$lumo_pid"
status=$?
lumo_pid=""
[ "$status" -eq 0 ] && pass "SIGTERM ends --loop, status 0" || fail "status $status after SIGTERM: $(cat "$work/loop.err")"
[ -s "$work/loop.err" ] && fail "stderr: $(cat "$work/loop.err")"
[ "$(grep -c '^Using ' "$work/loop.out")" -eq 1 ] || fail "not one status line: $(cat "$work/loop.out")"
[ "$(grep -c 'by the Lumo developers' "$work/loop.out")" -ge 2 ] || fail "not a credit line a run"

# SIGTERM just as a run has ended (its credit line is out, the show's keyboard handler too) and
# the next begins: still the end, at once. Each of a few tries, the first run a short one.
bad=0
for try in 1 2 3 4 5; do
    "$lumo" --no-config --data "$data" --headless --fast --loop --from finale >"$work/gap.out" 2>"$work/gap.err" </dev/null &
    lumo_pid=$!
    for _ in $(seq 3000); do
        grep -q 'by the Lumo developers' "$work/gap.out" && break
        kill -0 "$lumo_pid" 2>/dev/null || break
        sleep 0.01
    done
    kill -TERM "$lumo_pid"
    for _ in $(seq 50); do kill -0 "$lumo_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$lumo_pid" 2>/dev/null; then
        fail "try $try: SIGTERM as a run ended did not end --loop within 5 s"
        kill -KILL "$lumo_pid"
        bad=1
    fi
    wait "$lumo_pid"
    status=$?
    lumo_pid=""
    [ "$bad" -eq 0 ] && [ "$status" -ne 0 ] && { fail "try $try: status $status"; bad=1; }
    [ "$bad" -eq 0 ] || break
done
[ "$bad" -eq 0 ] && pass "SIGTERM as a run ends and the next begins ends --loop"

# A screenshot that the first run's seek went past (20 s, passed by a seek from 1 s to 31 s) and
# the second run takes: SIGTERM in the second run ends with status 0 and nothing said of it.
# SIGTERM still in the first run names it as not taken, status 1.
mkdir -p "$work/passed"
"$lumo" --no-config --data "$data" --headless --fast --loop --shot-at 20 --keys 1:seek+30 --shot-dir "$work/passed" \
    >/dev/null 2>"$work/passed.err" </dev/null &
lumo_pid=$!
for _ in $(seq 2400); do
    [ -f "$work/passed/shot-0020.00.png" ] && break
    kill -0 "$lumo_pid" 2>/dev/null || break
    sleep 0.05
done
kill -TERM "$lumo_pid"
wait "$lumo_pid"
status=$?
lumo_pid=""
if [ ! -f "$work/passed/shot-0020.00.png" ]; then
    fail "the second run did not take the screenshot that the first run's seek passed: $(cat "$work/passed.err")"
elif [ "$status" -ne 0 ] || [ -s "$work/passed.err" ]; then
    fail "a screenshot that a later run took is named: status $status, $(cat "$work/passed.err")"
else
    pass "a screenshot that a seek passed and the next run took counts as taken"
fi
rm -rf "$work/passed"
mkdir -p "$work/passed"
"$lumo" --no-config --data "$data" --headless --fast --loop --shot-at 20 --keys 1:seek+30 --shot-dir "$work/passed" \
    >"$work/passed.out" 2>"$work/passed.err" </dev/null &
lumo_pid=$!
# The first run is at its seek soon after the show has printed its first line; it then has 135 s
# of show to play, some 3 s on the virtual clock. (Slower, under ThreadSanitizer, the signal may
# come during the seek, before it passes the screenshot: it is named as not taken either way.)
for _ in $(seq 2400); do
    [ -s "$work/passed.out" ] && break
    sleep 0.01
done
sleep 0.2
kill -TERM "$lumo_pid"
wait "$lumo_pid"
status=$?
lumo_pid=""
if [ -f "$work/passed/shot-0020.00.png" ]; then
    echo "(the second run had begun before its SIGTERM: the case without a second run not checked)"
elif [ "$status" -eq 1 ] && grep -q "shot-0020.00.png not taken: " "$work/passed.err"; then
    pass "a screenshot that no run took is named, status 1"
else
    fail "a screenshot that no run took: status $status, $(cat "$work/passed.err")"
fi

# In a window, on the virtual clock: the window of the first run (the finale, a short one) is the
# second's, its title telling that the titles play again.
. "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
trap '[ -n "$lumo_pid" ] && kill $lumo_pid 2>/dev/null; xvfb_stop' EXIT
"$lumo" --no-config --data "$data" --fast --loop --from finale >"$work/window.out" 2>"$work/window.err" </dev/null &
lumo_pid=$!
window=""
for _ in $(seq 600); do
    window=$(xdotool search --name '^Lumo' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.05
done
for _ in $(seq 4800); do
    grep -q 'by the Lumo developers' "$work/window.out" && break
    kill -0 "$lumo_pid" 2>/dev/null || break
    sleep 0.05
done
title=""
for _ in $(seq 1200); do
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    case $title in *" - titles - "*) break ;; esac
    kill -0 "$lumo_pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$window" ] || ! grep -q 'by the Lumo developers' "$work/window.out"; then
    fail "in a window: no window, or the first run did not end: $(cat "$work/window.err")"
else
    case $title in
        *" - titles - "*) pass "the window stays from one run to the next: '$title'" ;;
        *) fail "the window of the first run is not the second's (its title: '$title')" ;;
    esac
fi
kill -TERM "$lumo_pid"
wait "$lumo_pid"
lumo_pid=""

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
