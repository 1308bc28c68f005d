#!/usr/bin/env bash
# lumo as a screensaver under Xvfb, in a window that a program of the test's own makes (as
# XScreenSaver makes one for its screensaver): --window-id draws the show into it at its size and
# follows its size, and leaves its name, place and size alone; silent unless --sound asks; plays
# the show again and again; XSCREENSAVER_WINDOW names the window also with --root (as
# XScreenSaver runs a screensaver); the commands of lumo's XScreenSaver settings run; a window
# destroyed under it ends it; -root draws into the root window; SIGTERM ends it at once with
# status 0; a window that is not there is one line and status 1, an id that is not one status 2.
# Usage: screensaver_test.sh LUMO_BINARY X_WINDOW_BINARY DATA_DIR WORK_DIR XSCREENSAVER_SETTINGS
set -u
lumo=$1 x_window=$2 data=$3 work=$4 settings=$5
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
[ -f "$data/lumo-mx.s3m" ] || { echo "skipped: no data set in $data"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
lumo_pid=""
trap '[ -n "$lumo_pid" ] && kill $lumo_pid 2>/dev/null; xvfb_stop' EXIT
export SDL_AUDIODRIVER=dummy
failures=0 passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passed=$((passed + 1)); }

# Starts lumo in the background (output in $work/$1.out and .err) with the rest as its options,
# the test's window black again first: what it shows then is the new lumo's.
start() {
    local name=$1
    shift
    "$x_window" clear "$window"
    "$lumo" --no-config --data "$data" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
    lumo_pid=$!
}
# Waits (up to 15 s) until at least $2 of window $1's pixels are lit; the window's look, in
# $look, and its pixels in $work/$3.ppm.
wait_lit() {
    local window=$1 share=$2 name=$3
    for _ in $(seq 150); do
        look=$("$x_window" look "$window" "$work/$name.ppm")
        awk -v s="$share" '{for (i = 1; i <= NF; i++) if ($i ~ /^lit=/) exit !(substr($i, 5) >= s)}' <<<"$look" && return 0
        kill -0 "$lumo_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# Sends SIGTERM and checks that lumo ends within 5 s with status 0 and the credit line, once.
terminate() {
    local name=$1 status
    kill -TERM "$lumo_pid"
    for _ in $(seq 50); do kill -0 "$lumo_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$lumo_pid" 2>/dev/null; then
        fail "$name: SIGTERM did not end lumo within 5 s"
        kill -KILL "$lumo_pid"
    fi
    wait "$lumo_pid"
    status=$?
    lumo_pid=""
    [ "$status" -eq 0 ] || fail "$name: exit status $status after SIGTERM; $(cat "$work/$name.err")"
    [ "$(grep -c 'by the Lumo developers' "$work/$name.out")" -eq 1 ] || fail "$name: not one credit line"
}

# --window-id: the picture fills the window at 4:3 (400x300: all of it), the window as it was.
window=$("$x_window" make 400 300 host-window) || { echo "FAIL: no window made"; exit 1; }
start window-id --window-id "$window"
if wait_lit "$window" 0.95 window-id; then
    case $look in
        "size=400x300 at=30,40 map=viewable name=host-window "*) pass "--window-id draws into the window" ;;
        *) fail "--window-id changed the window: $look" ;;
    esac
else
    fail "--window-id: the window stayed dark: $look; $(cat "$work/window-id.err")"
fi
# A window made wider: the picture follows, at 4:3 in its middle (600 of 800 columns lit).
"$x_window" resize "$window" 800 450
if wait_lit "$window" 0.70 window-id-wider; then
    pass "the picture follows the window's size: $look"
else
    fail "the picture did not follow the window's size: $look"
fi
grep -q '^Using No Sound$' "$work/window-id.out" && pass "silent without --sound" ||
    fail "a screensaver played sound unasked: $(grep '^Using' "$work/window-id.out")"
terminate window-id

# --sound auto: the audio output is the screensaver's too.
start sound --window-id "$window" --sound auto
for _ in $(seq 100); do grep -q '^Using ' "$work/sound.out" && break; sleep 0.1; done
if grep -q '^Using ' "$work/sound.out" && ! grep -q '^Using No Sound$' "$work/sound.out"; then
    pass "--sound auto plays sound"
else
    fail "--sound auto: $(grep '^Using' "$work/sound.out")"
fi
# The "Using" line comes before the show takes the keyboard, and a SIGTERM before that ends
# lumo by the signal: the picture on the screen says the show has it.
wait_lit "$window" 0.70 sound || fail "--sound auto: the window stayed dark: $look"
terminate sound

# XScreenSaver's way: XSCREENSAVER_WINDOW in decimal, and --root.
"$x_window" resize "$window" 320 240
XSCREENSAVER_WINDOW=$((window)) start xscreensaver-window --root
if wait_lit "$window" 0.95 xscreensaver-window; then
    pass "XSCREENSAVER_WINDOW names the window, also with --root"
else
    fail "XSCREENSAVER_WINDOW: the window stayed dark: $look"
fi
terminate xscreensaver-window

# A screensaver plays until it is stopped: on the virtual clock, a second run begins (the first
# from the finale, so that its end comes soon also in a slow sanitizer build).
start loops --window-id "$window" --fast --from 160
for _ in $(seq 600); do
    [ "$(grep -c 'by the Lumo developers' "$work/loops.out")" -ge 1 ] && break
    kill -0 "$lumo_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
if kill -0 "$lumo_pid" 2>/dev/null && [ "$(grep -c 'by the Lumo developers' "$work/loops.out")" -ge 1 ]; then
    pass "a screensaver plays the show again"
    kill -TERM "$lumo_pid"
    wait "$lumo_pid"
else
    fail "a screensaver ended with the show: $(cat "$work/loops.err")"
fi
lumo_pid=""

# The settings of XScreenSaver's file: its command with each of its choices, as XScreenSaver's
# settings program puts them together, into the window that XSCREENSAVER_WINDOW names.
command=$(grep -o '<command arg="[^"]*"' "$settings" | sed 's/.*arg="//; s/"$//')
[ -n "$command" ] || fail "no command in $settings"
grep -o 'arg-set="[^"]*"' "$settings" | sed 's/arg-set="//; s/"$//' >"$work/choices"
[ "$(wc -l <"$work/choices")" -ge 3 ] || fail "$settings: fewer choices than sound and two scaling modes"
n=0
while read -r choice; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    XSCREENSAVER_WINDOW=$window start "choice-$n" $command $choice
    # (--scale integer: 320x200 whole in 320x240, 83 % of it.)
    wait_lit "$window" 0.8 "choice-$n" && pass "lumo $command $choice" ||
        fail "lumo $command $choice: $look; $(cat "$work/choice-$n.err")"
    terminate "choice-$n"
done <"$work/choices"

# The window destroyed under a running lumo (a preview closed): it ends at once, status 0.
start destroyed --window-id "$window"
wait_lit "$window" 0.95 destroyed || fail "the window stayed dark before it was destroyed: $look"
"$x_window" destroy "$window"
for _ in $(seq 50); do kill -0 "$lumo_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$lumo_pid" 2>/dev/null; then
    fail "lumo ran on for 5 s in a destroyed window"
    kill -KILL "$lumo_pid"
fi
wait "$lumo_pid"
status=$?
lumo_pid=""
[ "$status" -eq 0 ] && pass "a destroyed window ends lumo" || fail "a destroyed window: status $status"

# -root, as XScreenSaver's programs list gives it: the root window (1280x1024: 1280x960 lit).
gone=$window
window=$("$x_window" root)
start root -root
if wait_lit "$window" 0.9 root; then pass "-root draws into the root window"; else fail "-root: $look"; fi
terminate root

# A window that is not there (the one destroyed above), and ids that are not ids.
"$lumo" --no-config --data "$data" -window-id "$gone" >"$work/gone.out" 2>"$work/gone.err" </dev/null
status=$?
expected="lumo: window $gone: no such window"
if [ "$status" -eq 1 ] && [ "$(cat "$work/gone.err")" = "$expected" ]; then
    pass "a window that is not there"
else
    fail "a window that is not there: status $status, '$(cat "$work/gone.err")'"
fi
before=$failures
for id in 0x 12z 0 -5 0x1ffffffff; do
    "$lumo" --no-config --data "$data" --window-id "$id" >/dev/null 2>"$work/bad.err" </dev/null
    status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/bad.err")" -eq 1 ] && grep -q "not '$id'" "$work/bad.err" ||
        fail "--window-id $id: status $status, '$(cat "$work/bad.err")'"
done
XSCREENSAVER_WINDOW=nothing "$lumo" --no-config --data "$data" --root >/dev/null 2>"$work/bad.err" </dev/null
status=$?
[ "$status" -eq 2 ] && grep -q "^lumo: XSCREENSAVER_WINDOW: 'nothing' is not a window's id" "$work/bad.err" ||
    fail "XSCREENSAVER_WINDOW=nothing: status $status, '$(cat "$work/bad.err")'"
[ "$failures" -eq "$before" ] && pass "ids that are not ids"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
