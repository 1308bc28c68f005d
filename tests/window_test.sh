#!/usr/bin/env bash
# The show in a real window under Xvfb: the window opens at 4:3 when the show sets mode 13h, a
# real Esc key press closes it, and the terminal shows the status line and the credit line.
# Usage: window_test.sh LUMO_BINARY WORK_DIR MODULE
set -u
lumo=$1 work=$2 module=$3
for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work/data" && cp "$module" "$work/data/lumo-mx.s3m"
. "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
trap 'kill $lumo_pid 2>/dev/null; xvfb_stop' EXIT

"$lumo" --data "$work/data" --sound none >"$work/out.txt" 2>"$work/err.txt" </dev/null &
lumo_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Lumo( |$)' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window"; cat "$work/err.txt"; exit 1; }
geometry=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
read -r w h <<<"$geometry"
echo "window: ${w}x${h}"
[ $((w * 3)) -eq $((h * 4)) ] || { echo "FAIL: window is not 4:3"; exit 1; }
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 $lumo_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $lumo_pid 2>/dev/null; then echo "FAIL: Esc did not end the show"; exit 1; fi
wait $lumo_pid
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }
grep -q '^Using ' "$work/out.txt" || { echo "FAIL: no status line"; cat "$work/out.txt"; exit 1; }
grep -q 'by the Lumo developers' "$work/out.txt" || { echo "FAIL: no credit line"; exit 1; }
if xdotool search --name '^Lumo( |$)' >/dev/null 2>&1; then echo "FAIL: the window stayed"; exit 1; fi
# The show ended on Esc's press, and xdotool died of the window being gone before it sent the
# release: let Esc go, or the next show would take it for a press once its window has the focus.
xdotool keyup Escape 2>/dev/null

# The X server goes away during the show: that is an Esc, the credit line and status 0, at once.
"$lumo" --data "$work/data" --sound none >"$work/lost.txt" 2>"$work/lost-err.txt" </dev/null &
lumo_pid=$!
for _ in $(seq 100); do xdotool search --name '^Lumo( |$)' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
xvfb_stop
for _ in $(seq 50); do kill -0 $lumo_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $lumo_pid 2>/dev/null; then echo "FAIL: the show ran on without its display"; exit 1; fi
wait $lumo_pid
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status after the display was lost"; cat "$work/lost-err.txt"; exit 1; }
grep -q 'by the Lumo developers' "$work/lost.txt" || { echo "FAIL: no credit line after the display was lost"; exit 1; }

echo "2 passed, 0 failed"
