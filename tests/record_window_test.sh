#!/usr/bin/env bash
# --record with a window under Xvfb: the ways a window run ends while it records. Each must end the
# show as Esc does and leave the video of what was shown, playable, under its own name, and no
# temporary file beside it.
#   esc_in_the_window    a real Esc key press in the window
#   window_killed        the window's connection to the X server is cut (xkill)
#   window_destroyed     another client destroys the window (xdotool windowclose)
#   x_server_gone        the X server itself ends
# Usage: record_window_test.sh LUMO_BINARY WORK_DIR DATA_DIR
set -u
lumo=$1 work=$2 data=$3
for tool in Xvfb xdotool xwininfo xkill ffprobe ffmpeg; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"
failed=0 passed=0
. "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"

# The end of the last packet of a stream, in seconds.
stream_end() {
    ffprobe -v error -select_streams "$2" -show_entries packet=pts_time,duration_time -of csv=p=0 "file:$1" |
        awk -F, 'NF == 2 { e = $1 + $2; if (e > m) m = e } END { printf "%.6f\n", m }'
}

run_case() {
    local name=$1 dir="$work/$1"
    mkdir -p "$dir"
    xvfb_start
    local display=$DISPLAY
    (cd "$dir" && DISPLAY=$display exec "$lumo" --data "$data" --record out.mp4 >out.txt 2>err.txt </dev/null) &
    local pid=$!
    local window=""
    for _ in $(seq 300); do
        window=$(DISPLAY=$display xdotool search --name '^Lumo( |$)' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    local why=""
    if [ -z "$window" ]; then
        why="no window"
    else
        sleep 1.5
        case $name in
            esc_in_the_window)
                DISPLAY=$display xdotool windowfocus --sync "$window" 2>/dev/null
                DISPLAY=$display xdotool key --window "$window" Escape ;;
            window_killed) DISPLAY=$display xkill -id "$window" >/dev/null 2>&1 ;;
            window_destroyed) DISPLAY=$display xdotool windowclose "$window" ;;
            x_server_gone) kill "$xvfb_pid" ;;
        esac
    fi
    for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
        why="${why:-the show did not end}"
        kill -9 $pid 2>/dev/null
    fi
    wait $pid
    local status=$?
    xvfb_stop
    if [ -z "$why" ]; then
        local left
        left=$(cd "$dir" && ls -A | grep -v -x -e out.txt -e err.txt -e display | tr '\n' ' ')
        if [ "$status" -ne 0 ]; then why="exit status $status"
        elif ! grep -q 'by the Lumo developers' "$dir/out.txt"; then why="no credit line"
        elif [ "$left" != "out.mp4 " ]; then why="left on disk: ${left:-nothing}"
        else
            local video audio
            video=$(stream_end "$dir/out.mp4" v:0)
            audio=$(stream_end "$dir/out.mp4" a:0)
            # Within one frame (1/70 s) of each other, and more than a moment of the show.
            if ! awk -v v="$video" -v a="$audio" 'BEGIN { d = v - a; if (d < 0) d = -d; exit !(v > 0.5 && d <= 1 / 70) }'; then
                why="video ${video} s, sound ${audio} s"
            fi
        fi
    fi
    if [ -n "$why" ]; then
        echo "FAIL $name: $why"
        sed 's/^/    /' "$dir/err.txt"
        failed=$((failed + 1))
    else
        echo "ok   $name"
        passed=$((passed + 1))
    fi
}

for c in ${CASES:-esc_in_the_window window_killed window_destroyed x_server_gone}; do run_case "$c"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
