#!/usr/bin/env bash
# The viewer's keys in a real window under Xvfb, on the show started at its finale (--from): F12
# saves the picture at the show's own size under a name of the wall clock, in the current folder
# when the user has no Pictures folder, and prints its whole path; in the Pictures folder's Lumo/
# (made if missing) when user-dirs.dirs names one; in --shot-dir when given; at --shot-scale's size; Pause and F9 stop
# everything (two pictures a while apart are the same) and the title says so; "." steps one
# refresh (the lens moves on); the same key goes on; Esc still ends a paused show. A picture
# that cannot be saved is reported and the run does not end with status 0.
# Usage: viewer_window_test.sh LUMO_BINARY DATA_DIR WORK_DIR
set -u
lumo=$1 data=$2 work=$3
for tool in Xvfb xdotool xwininfo cmp od; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$data/lumo-mx.s3m" ] || { echo "skipped: no data set in $data"; exit 77; }
rm -rf "$work" && mkdir -p "$work/pictures" "$work/config"
# The user's settings folder holds no user-dirs.dirs: no Pictures folder.
export XDG_CONFIG_HOME=$work/config
. "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
lumo_pid=""
trap '[ -n "$lumo_pid" ] && kill $lumo_pid 2>/dev/null; xvfb_stop' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits for the window and sets $window; then waits until the show's picture is up.
find_window() {
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --name '^Lumo' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { echo "FAIL: no window"; cat "$work/err.txt"; exit 1; }
    xdotool windowfocus --sync "$window" 2>/dev/null
}
title() { xdotool getwindowname "$window" 2>/dev/null; }
key() { xdotool key --window "$window" "$1"; }
# Presses F12 and waits for one more picture in the folder (default $work/pictures); sets
# $picture to its name.
f12_picture() {
    local folder=${1:-$work/pictures} before after
    before=$(ls "$folder" 2>/dev/null | wc -l)
    key F12
    for _ in $(seq 100); do
        after=$(ls "$folder" 2>/dev/null | wc -l)
        [ "$after" -gt "$before" ] && break
        sleep 0.05
    done
    picture=$(ls -t "$folder" 2>/dev/null | head -1)
}
# Width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}'; }
wait_for_title() {
    for _ in $(seq 100); do
        case "$(title)" in $1) return 0 ;; esac
        sleep 0.05
    done
    return 1
}

(cd "$work/pictures" && exec "$lumo" --data "$data" --sound none --from finale) >"$work/out.txt" 2>"$work/err.txt" </dev/null &
lumo_pid=$!
find_window
sleep 1
f12_picture
case "$picture" in
    lumo-[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9].png) ;;
    *) fail "F12 wrote '$picture'" ;;
esac
[ "$(png_size "$work/pictures/$picture")" = "640x480" ] || fail "the finale's picture is $(png_size "$work/pictures/$picture")"
grep -qx "$work/pictures/$picture" "$work/out.txt" || fail "the path of $picture was not printed: $(cat "$work/out.txt")"
ls -a "$work/pictures" | grep -q '\.tmp$' && fail "a temporary file was left"

key F9
wait_for_title 'Lumo - finale - paused at 2:[345][0-9].[0-9][0-9]' || fail "title while paused: '$(title)'"
paused_title=$(title)
f12_picture
first=$picture
sleep 0.7
f12_picture
cmp -s "$work/pictures/$first" "$work/pictures/$picture" || fail "the picture moved while paused"
[ "$(title)" = "$paused_title" ] || fail "the time moved while paused: $(title)"
for _ in 1 2 3; do key period; sleep 0.2; done
wait_for_title "Lumo - finale - paused at *" && [ "$(title)" != "$paused_title" ] || fail "no step: $(title)"
f12_picture
cmp -s "$work/pictures/$first" "$work/pictures/$picture" && fail "three steps left the picture as it was"
key F9
wait_for_title 'Lumo - finale - 2:[345][0-9]' || fail "title after going on: '$(title)'"
sleep 0.3
key Pause
wait_for_title 'Lumo - finale - paused at *' || fail "Pause did not pause: '$(title)'"
key Escape
for _ in $(seq 100); do kill -0 $lumo_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $lumo_pid 2>/dev/null; then fail "Esc did not end the paused show"; kill $lumo_pid; fi
wait $lumo_pid
status=$?
lumo_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
# The show ends on Esc's press, so xdotool meets a window that is gone when it sends the release,
# and dies of that error: the server would still hold Esc down, and the next show would take it
# for a press the moment its window gets the focus.
xdotool keyup Escape 2>/dev/null
grep -q 'by the Lumo developers' "$work/out.txt" || fail "no credit line"

# The seek keys, all while paused (a seek while paused stays paused at its moment): back (Home,
# [: the show run again from its start, unseen), on (] }), to the next part (Page Down) and one
# refresh back (,). After each, F12's picture is the frame of a run from the start on the virtual
# clock at the show time that the title gives (+ 0.01 s: the title cuts it, and the frame is the
# one of the refresh that began last). Home comes first: the half second played in real time
# before it has the timer's phase of that run (when the kit's timer started in real time), which
# a seek on keeps and a run again from the start has as on the virtual clock.
if command -v ffmpeg >/dev/null; then
    # The show time in the title while paused ("paused at 12.345 s" or "paused at 0:12.34").
    paused_time() {
        local t
        t=$(title | sed -n 's/.*paused at \([0-9:.]*\).*/\1/p')
        case $t in *:*) awk -v t="$t" 'BEGIN { split(t, p, ":"); printf "%.3f", p[1] * 60 + p[2] }' ;; *) echo "$t" ;; esac
    }
    seeks=(Home bracketright bracketright braceright bracketleft Next bracketright comma Home bracketright braceright)
    (cd "$work/pictures" && exec "$lumo" --data "$data" --sound none) >"$work/seek-out.txt" 2>"$work/seek-err.txt" </dev/null &
    lumo_pid=$!
    find_window
    sleep 0.5
    key F9
    wait_for_title '*paused*' || fail "F9 did not pause: '$(title)'"
    times=() pictures=()
    for k in "${seeks[@]}"; do
        before=$(title)
        key "$k"
        # (A minute at most: a seek far on under ThreadSanitizer takes some seconds.)
        for _ in $(seq 1200); do [ "$(title)" != "$before" ] && break; sleep 0.05; done
        case "$(title)" in *paused*) ;; *) fail "after $k the title is '$(title)', not paused" ;; esac
        [ "$(title)" != "$before" ] || fail "$k did not seek: '$(title)'"
        sleep 0.2
        f12_picture
        times+=("$(awk -v t="$(paused_time)" 'BEGIN { printf "%.3f", t + 0.01 }')")
        pictures+=("$picture")
    done
    key Escape
    wait $lumo_pid
    status=$?
    lumo_pid=""
    xdotool keyup Escape 2>/dev/null
    [ "$status" -eq 0 ] || fail "the run with seeks: exit status $status: $(cat "$work/seek-err.txt")"
    [ "$(grep -c 'by the Lumo developers' "$work/seek-out.txt")" -eq 1 ] || fail "not one credit line: $(cat "$work/seek-out.txt")"
    [ "$(grep -c '^Using ' "$work/seek-out.txt")" -eq 1 ] || fail "the kit's line again: $(cat "$work/seek-out.txt")"
    mkdir -p "$work/from-start"
    shots=$(printf '%s\n' "${times[@]}" | sort -un | paste -sd,)
    "$lumo" --headless --fast --data "$data" --shot-at "$shots" --shot-dir "$work/from-start" >/dev/null 2>"$work/from-start.txt" ||
        fail "the run from the start: $(cat "$work/from-start.txt")"
    pixels() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | od -An -tx1 | md5sum; }
    for i in "${!seeks[@]}"; do
        shot=$(printf 'shot-%07.2f.png' "${times[$i]}")
        [ "$(pixels "$work/pictures/${pictures[$i]}")" = "$(pixels "$work/from-start/$shot")" ] ||
            fail "after ${seeks[$i]} (at ${times[$i]} s) the window's picture is not the frame of a run from the start"
    done
fi

# A picture that cannot be saved: the folder is gone.
mkdir -p "$work/gone"
(cd "$work/gone" && exec "$lumo" --data "$data" --sound none --from finale) >"$work/out2.txt" 2>"$work/err2.txt" </dev/null &
lumo_pid=$!
find_window
rmdir "$work/gone"
sleep 0.5
key F12
for _ in $(seq 100); do grep -q 'cannot save' "$work/err2.txt" && break; sleep 0.05; done
grep -q '^lumo: cannot save the picture as \(.*/\)\?lumo-.*\.png: ' "$work/err2.txt" || fail "no report: $(cat "$work/err2.txt")"
key Escape
wait $lumo_pid
status=$?
lumo_pid=""
xdotool keyup Escape 2>/dev/null
[ "$status" -ne 0 ] || fail "a lost picture ended with status 0"

# The screenshot folder: the Pictures folder that user-dirs.dirs names (in the form xdg-user-dirs
# writes), its Lumo/ made when the first picture is saved; --shot-dir before it. F12 with
# --shot-scale 2 writes the finale's 640x480 at 1280x960.
mkdir -p "$work/xdg" "$work/home" "$work/chosen"
printf '# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/My Pictures"\n' \
    >"$work/xdg/user-dirs.dirs"
for run in pictures chosen; do
    options=(--shot-scale 2)
    folder="$work/home/My Pictures/Lumo"
    if [ "$run" = chosen ]; then options=(--shot-dir "$work/chosen"); folder=$work/chosen; fi
    (HOME=$work/home XDG_CONFIG_HOME=$work/xdg exec "$lumo" --data "$data" \
        --sound none --from finale "${options[@]}") >"$work/out3.txt" 2>"$work/err.txt" </dev/null &
    lumo_pid=$!
    find_window
    sleep 0.5
    f12_picture "$folder"
    if [ -z "$picture" ]; then
        fail "$run: no picture in $folder: $(cat "$work/err.txt")"
    else
        grep -qx "$folder/$picture" "$work/out3.txt" || fail "$run: the path was not printed: $(cat "$work/out3.txt")"
        size=640x480
        [ "$run" = pictures ] && size=1280x960
        [ "$(png_size "$folder/$picture")" = "$size" ] || fail "$run: the picture is $(png_size "$folder/$picture")"
    fi
    key Escape
    wait $lumo_pid
    status=$?
    lumo_pid=""
    xdotool keyup Escape 2>/dev/null
    [ "$status" -eq 0 ] || fail "$run: exit status $status"
done
[ -e "$work/home/My Pictures/Lumo" ] && [ "$(ls "$work/home/My Pictures/Lumo" | wc -l)" -ne 1 ] &&
    fail "--shot-dir's picture went into the Pictures folder too"

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; else exit 1; fi
