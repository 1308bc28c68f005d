#!/usr/bin/env bash
# AddressSanitizer's build: LeakSanitizer checks the whole show at its end (dos_exit ends with
# _Exit, which runs no exit handlers; the check runs just before it). Each case must end as the
# show does, status 0 and the credit line, with no report of either sanitizer:
#   whole_show          the whole show, headless on the virtual clock
#   record_then_esc     a recording, ended by a scripted Esc
#   window_then_esc     the show in a window under Xvfb, ended by a scripted Esc (skipped without
#                       Xvfb; a block that D-Bus loses is D-Bus's: __lsan_default_suppressions in
#                       platform/pc/dos.cpp)
# and the check must be live: a program that loses a block and ends through dos_exit fails with
# the leak's report
#   a_leak_is_found
# Usage: leak_check_test.sh LUMO_BINARY LEAK_AT_EXIT_BINARY DATA_DIR WORK_DIR
set -u
lumo=$1 leaker=$2 data=$3 work=$4
lumo=$(realpath "$lumo") leaker=$(realpath "$leaker") data=$(realpath "$data")
rm -rf "$work" && mkdir -p "$work"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
failed=0 passed=0 skipped=0
reports='ERROR: (AddressSanitizer|LeakSanitizer)|runtime error|SUMMARY: '

run_case() {
    local name=$1 dir="$work/$1" why="" status
    mkdir -p "$dir"
    case $name in
        whole_show)
            (cd "$dir" && exec "$lumo" --data "$data" --headless --fast >out.txt 2>err.txt </dev/null) ;;
        record_then_esc)
            (cd "$dir" && exec "$lumo" --data "$data" --headless --record out.mkv --keys 20:esc \
                >out.txt 2>err.txt </dev/null) ;;
        window_then_esc)
            if ! command -v Xvfb >/dev/null; then
                echo "skip $name: Xvfb is not installed"
                skipped=$((skipped + 1))
                return
            fi
            : >"$dir/display"
            Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
            local xvfb=$!
            for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
            (cd "$dir" && DISPLAY=":$(head -1 display)" \
                exec "$lumo" --data "$data" --sound none --keys 3:esc >out.txt 2>err.txt </dev/null)
            status=$?
            kill $xvfb
            wait $xvfb 2>/dev/null
            (exit $status) ;;
        a_leak_is_found)
            (cd "$dir" && exec "$leaker" >out.txt 2>err.txt </dev/null) ;;
    esac
    status=$?
    if [ "$name" = a_leak_is_found ]; then
        if [ "$status" -eq 0 ]; then why="exit status 0"
        elif ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$dir/err.txt"; then why="no leak report"
        elif ! grep -q 'leak_at_exit.cpp' "$dir/err.txt"; then why="the report does not name the lost block"
        fi
    elif grep -qE "$reports" "$dir/err.txt"; then why="a report (exit status $status)"
    elif [ "$status" -ne 0 ]; then why="exit status $status"
    elif ! grep -q 'by the Lumo developers' "$dir/out.txt"; then why="no credit line"
    fi
    if [ -n "$why" ]; then
        echo "FAIL $name: $why"
        head -40 "$dir/err.txt" | sed 's/^/    /'
        failed=$((failed + 1))
    else
        echo "ok   $name"
        passed=$((passed + 1))
    fi
}

for c in ${CASES:-a_leak_is_found whole_show record_then_esc window_then_esc}; do run_case "$c"; done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
