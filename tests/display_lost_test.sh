#!/usr/bin/env bash
# The X server goes away at the moments where that is hardest to take, each case a bounded loop of
# tries, each try with an X server (Xvfb) of its own that the try ends:
#   lost_while_opening          the server ends a moment after lumo starts; the moment is narrowed
#                               try by try onto the edge between "no display yet" and "the show
#                               has begun", where SDL is setting up on the connection. Each try
#                               ends either with the one line of no display and status 1, nothing
#                               else said, or as on Esc: the status line, the credit line, status 0
#   lost_while_opening_record   the same with --record (and an Esc scripted at 2 s): the video is
#                               made without the window, or ends as on Esc; status 0, a whole file
#   sigterm_then_lost           SIGTERM while the window shows, the server gone at once after it,
#                               1 or 2 ms later, or just before it: the credit line, status 0
#   esc_then_lost               the same with a real Esc key press in the window
#   sigterm_then_lost_record    SIGTERM and the server gone while recording: the credit line,
#                               status 0, the video finished, whole, under its own name
#   esc_then_lost_record        the same with Esc in the window
# Every try must also end within its bound. TRIES=N sets the tries of every case, CASES the cases.
# Usage: display_lost_test.sh LUMO_BINARY WORK_DIR DATA_DIR
set -u
lumo=$1 work=$2 data=$3
for tool in Xvfb xdotool ffprobe ffmpeg; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$data/lumo-mx.s3m" ] || { echo "skipped: no data set in $data"; exit 77; }
# Each try runs in a folder of its own.
lumo=$(realpath "$lumo") data=$(realpath "$data")
rm -rf "$work" && mkdir -p "$work"
unset SDL_VIDEODRIVER  # SDL finds the X server itself, as it does for a user
no_display='lumo: no display found; --headless plays the show without a window, --record FILE makes a video of it'
failed=0 passed=0
xvfb="" pid=""
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null' EXIT

# Starts an X server of the try's own in $dir and sets $xvfb and $display. -noreset: the search for
# the window connects and leaves while the show starts, and a reset would turn the show away.
start_server() {
    : >"$dir/display"
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    display=":$(head -1 "$dir/display")"
    [ -s "$dir/display" ] || { why="Xvfb did not start"; return 1; }
}

stop_server() {
    kill $xvfb 2>/dev/null
    wait $xvfb 2>/dev/null
    xvfb=""
}

# Waits up to $1 seconds for lumo to end; sets $status, or $why when it does not end.
wait_for_lumo() {
    local tenths=$(($1 * 10))
    for _ in $(seq $tenths); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
        why="did not end within $1 s"
        kill -9 $pid 2>/dev/null
    fi
    wait $pid 2>/dev/null
    status=$?
    pid=""
}

# The end of the last packet of a stream, in seconds.
stream_end() {
    ffprobe -v error -select_streams "$2" -show_entries packet=pts_time,duration_time -of csv=p=0 "file:$1" |
        awk -F, 'NF == 2 { e = $1 + $2; if (e > m) m = e } END { printf "%.6f\n", m }'
}

# A recording that is whole: the only file in $dir beside the try's own, video and sound ending
# within one frame (1/70 s) of each other. Sets $why if not.
check_recording() {
    local left video audio
    left=$(cd "$dir" && ls -A | grep -v -x -e out.txt -e err.txt -e display | tr '\n' ' ')
    if [ "$left" != "out.mp4 " ]; then why="left on disk: ${left:-nothing}"; return; fi
    video=$(stream_end "$dir/out.mp4" v:0)
    audio=$(stream_end "$dir/out.mp4" a:0)
    if ! awk -v v="$video" -v a="$audio" 'BEGIN { d = v - a; if (d < 0) d = -d; exit !(v > 0 && d <= 1 / 70) }'; then
        why="video ${video} s, sound ${audio} s"
    fi
}

# The show ended as on Esc: status 0, the status line and the credit line, nothing on stderr.
check_ended_as_on_esc() {
    if [ "$status" -ne 0 ]; then why="exit status $status"
    elif ! grep -q '^Using ' "$dir/out.txt"; then why="no status line"
    elif ! grep -q 'by the Lumo developers' "$dir/out.txt"; then why="no credit line"
    elif [ -s "$dir/err.txt" ]; then why="said on stderr: $(head -c 300 "$dir/err.txt")"
    fi
}

# lost_while_opening: the server ends $1 microseconds after lumo starts. Sets $outcome:
# no_display or ended (as on Esc), or $why.
try_lost_while_opening() {
    local micros=$1 record=$2 bound=15
    [ "$record" = 1 ] && bound=30
    start_server || return
    local args=(--data "$data" --sound none)
    [ "$record" = 1 ] && args+=(--record out.mp4 --keys 2:esc)
    (cd "$dir" && DISPLAY=$display exec "$lumo" "${args[@]}" >out.txt 2>err.txt </dev/null) &
    pid=$!
    sleep "$(printf '%d.%06d' $((micros / 1000000)) $((micros % 1000000)))"
    stop_server
    wait_for_lumo $bound
    [ -n "$why" ] && return
    if [ "$record" = 1 ]; then
        # With or without the window, the video is made: the show ends as on Esc.
        if [ "$status" -ne 0 ]; then why="exit status $status"
        elif ! grep -q 'by the Lumo developers' "$dir/out.txt"; then why="no credit line"
        else check_recording
        fi
    elif [ "$status" -eq 1 ] && [ ! -s "$dir/out.txt" ] && [ "$(cat "$dir/err.txt")" = "$no_display" ]; then
        outcome=no_display
    else
        check_ended_as_on_esc
        outcome=ended
    fi
}

# The moment is narrowed between one that finds no display (lo) and one where the show has begun
# (hi), halving the span on each try; once it is narrow it is widened again around the edge, so
# that the tries fall on both sides of it and on the edge itself, wherever it lies on this machine.
edge=15000  # microseconds after the start; the first case finds it on this machine
case_lost_while_opening() {
    local tries=$1 lo=0 hi=600000 i mid
    for i in $(seq "$tries"); do
        dir="$work/$name/$i"
        mkdir -p "$dir"
        if [ $((hi - lo)) -lt 2000 ]; then
            lo=$((lo > 4000 ? lo - 4000 : 0))
            hi=$((hi + 4000))
        fi
        mid=$(((lo + hi) / 2))
        why="" outcome=""
        try_lost_while_opening $mid 0
        [ -n "$why" ] && { why="after $((mid / 1000)).$((mid % 1000 / 100)) ms: $why"; return; }
        if [ "$outcome" = no_display ]; then lo=$mid; else hi=$mid; fi
    done
    edge=$(((lo + hi) / 2))
    echo "     $name: the edge lies $((edge / 1000)) ms after the start"
}

# With --record the outcome does not tell on which side of the edge a try fell (the video is
# made either way): the tries are spread over the edge that the case above found.
case_lost_while_opening_record() {
    local tries=$1 i micros
    for i in $(seq "$tries"); do
        dir="$work/$name/$i"
        mkdir -p "$dir"
        micros=$((edge - 6000 + (i - 1) * 16000 / (tries > 1 ? tries - 1 : 1)))
        [ $micros -lt 0 ] && micros=0
        why=""
        try_lost_while_opening $micros 1
        [ -n "$why" ] && { why="after $((micros / 1000)).$((micros % 1000 / 100)) ms: $why"; return; }
    done
}

# The end asked for ($1: sigterm or esc) and the server gone a moment after it, or before it.
# The order and the gap change from try to try.
case_end_then_lost() {
    local how=$1 record=$2 tries=$3 i window bound=15
    [ "$record" = 1 ] && bound=30
    for i in $(seq "$tries"); do
        dir="$work/$name/$i"
        mkdir -p "$dir"
        why=""
        start_server || return
        local args=(--data "$data" --sound none)
        [ "$record" = 1 ] && args+=(--record out.mp4)
        (cd "$dir" && DISPLAY=$display exec "$lumo" "${args[@]}" >out.txt 2>err.txt </dev/null) &
        pid=$!
        window=""
        for _ in $(seq 300); do
            window=$(DISPLAY=$display xdotool search --name '^Lumo( |$)' 2>/dev/null | head -1)
            [ -n "$window" ] && break
            sleep 0.05
        done
        if [ -z "$window" ]; then
            why="no window"
            kill -9 $pid 2>/dev/null
            wait $pid 2>/dev/null
            pid=""
            stop_server
            return
        fi
        sleep 0.7
        if [ "$how" = sigterm ]; then
            # The show's tear-down begins within a millisecond or two of the signal. Ended just
            # before the signal, the lost server may begin the tear-down before the signal comes.
            case $((i % 5)) in
                0) kill -TERM $pid; kill $xvfb ;;
                1) kill -TERM $pid; sleep 0; kill $xvfb ;;
                2) kill -TERM $pid; sleep 0.001; kill $xvfb ;;
                3) kill -TERM $pid; sleep 0.002; kill $xvfb ;;
                4) kill $xvfb; kill -TERM $pid ;;
            esac
        else
            # The key goes to the server while the server is being ended: it may reach the show
            # before the server goes, during the show's tear-down, or never.
            DISPLAY=$display xdotool windowfocus --sync "$window" 2>/dev/null
            DISPLAY=$display xdotool key --window "$window" Escape 2>/dev/null &
            local key=$!
            sleep "$(printf "0.%03d" $((i % 4 + 2)))"
            kill $xvfb
            wait $key
        fi
        wait $xvfb 2>/dev/null
        xvfb=""
        wait_for_lumo $bound
        if [ -z "$why" ]; then
            check_ended_as_on_esc
            [ -z "$why" ] && [ "$record" = 1 ] && check_recording
        fi
        [ -n "$why" ] && { why="try $i: $why"; return; }
    done
}

run_case() {
    name=$1
    local tries=${TRIES:-$(default_tries "$name")}
    why=""
    case $name in
        lost_while_opening) case_lost_while_opening "$tries" ;;
        lost_while_opening_record) case_lost_while_opening_record "$tries" ;;
        sigterm_then_lost) case_end_then_lost sigterm 0 "$tries" ;;
        esc_then_lost) case_end_then_lost esc 0 "$tries" ;;
        sigterm_then_lost_record) case_end_then_lost sigterm 1 "$tries" ;;
        esc_then_lost_record) case_end_then_lost esc 1 "$tries" ;;
        *) why="no such case" ;;
    esac
    if [ -n "$why" ]; then
        echo "FAIL $name: $why"
        [ -f "$dir/err.txt" ] && sed 's/^/    /' "$dir/err.txt" | head -20
        failed=$((failed + 1))
    else
        echo "ok   $name"
        passed=$((passed + 1))
    fi
}

default_tries() {
    case $1 in
        lost_while_opening) echo 24 ;;
        lost_while_opening_record) echo 8 ;;
        sigterm_then_lost) echo 16 ;;
        sigterm_then_lost_record) echo 8 ;;
        esc_then_lost) echo 8 ;;
        *) echo 4 ;;
    esac
}

for c in ${CASES:-lost_while_opening lost_while_opening_record sigterm_then_lost esc_then_lost \
                  sigterm_then_lost_record esc_then_lost_record}; do
    run_case "$c"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
