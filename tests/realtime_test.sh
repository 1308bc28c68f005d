#!/usr/bin/env bash
# The show in real time with sound (SDL's dummy audio output and video driver, so no window and no
# card are needed), ended by Esc inside each part, and once headless on the silent device. Every
# run must print the credit line last, report no sound-kit error and exit 0; a run that outlives
# its Esc by far has hung.
# Usage: realtime_test.sh LUMO_BINARY DATA_DIR WORK_DIR
set -u
lumo=$1 data=$2 work=$3
[ -f "$data/lumo-mx.s3m" ] || { echo "skipped: no data set in $data"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
credit='by the Lumo developers'

# name | options | seconds the run may take at most | width of the last screenshot
cases=(
    "title1|--keys 8:esc --shot-at 7.5|30|320"
    "title2|--keys 25:esc --shot-at 24.5|50|320"
    "scene1|--keys 40.2:kp_plus,40.3:o,41:esc --shot-at 40.5|65|320"
    "logo|--keys 34:space,45:esc --shot-at 44.5|70|320"
    "scene2|--keys 34:space,59:kp_minus,60:esc --shot-at 59.5|85|320"
    "final|--keys 34:space,58:space,64:esc --shot-at 63.5|90|640"
    "headless|--headless --keys 20:esc --shot-at 19.5|45|320"
)
pids=()
for c in "${cases[@]}"; do
    IFS='|' read -r name options limit width <<<"$c"
    mkdir -p "$work/$name"
    # shellcheck disable=SC2086
    (SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy timeout -s KILL "$limit" \
        "$lumo" --data "$data" $options --shot-dir "$work/$name" \
        >"$work/$name/out.txt" 2>"$work/$name/err.txt" </dev/null
     echo $? >"$work/$name/status") &
    pids+=($!)
done
wait "${pids[@]}"

failed=0 passed=0
for c in "${cases[@]}"; do
    IFS='|' read -r name options limit width <<<"$c"
    dir=$work/$name
    status=$(cat "$dir/status")
    problem=""
    if [ "$status" != 0 ]; then
        problem="exit status $status"
    elif grep -q 'MIDAS Error' "$dir/out.txt" "$dir/err.txt"; then
        problem="the sound kit reported an error after the tear-down"
    elif [ "$(grep -v '^$' "$dir/out.txt" | tail -1 | grep -c "$credit")" != 1 ]; then
        problem="the credit line is not the last thing printed"
    elif [ -s "$dir/err.txt" ]; then
        problem="standard error is not empty"
    else
        shot=$(ls "$dir"/shot-*.png 2>/dev/null | head -1)
        got=$([ -n "$shot" ] && od -An -tu1 -j16 -N4 "$shot" | awk '{print $3 * 256 + $4}')
        [ "$got" = "$width" ] || problem="the screenshot before Esc is ${got:-missing} wide, not $width (wrong part)"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $name ($options): $problem"
        sed 's/^/  out: /' "$dir/out.txt"
        sed 's/^/  err: /' "$dir/err.txt"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
