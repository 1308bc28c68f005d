#!/usr/bin/env bash
# ThreadSanitizer over the threads of a real-time show: builds build-tsan (-DLUMO_TSAN=ON) and
# runs there the real-time show with sound on SDL's dummy drivers and Esc inside each part, with
# --keys scripts, headless (tests/realtime_test.sh), the window tests under Xvfb (the window,
# the viewer's keys, a recording with a window, the X server gone at the worst moments, the
# display's drawing and overlay, --loop, the screensaver in a window of another program's), and
# recordings ended by signals, stalled or killed (tests/test_record_process.cpp). Fails on any
# report.
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES $LUMO_TEST_PACKAGES

build=${LUMO_TSAN_BUILD:-build-tsan}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_TSAN=ON -DLUMO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target lumo lumo-data write_test_module test_record_process window_display \
    x_window >/dev/null
build=$(cd "$build" && pwd)  # the window tests run the program from folders of their own
# lumo reads no config file of whoever runs this: its settings folder is an empty one.
XDG_CONFIG_HOME=$(mktemp -d /tmp/lumo-tsan-config-XXXXXX)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
"$build/bin/write_test_module" "$build/bin/test-module.s3m" >/dev/null

reports=$build/tsan-reports
rm -rf "$reports" && mkdir -p "$reports"
# Every report goes to a file; the program ends with _exit, so its status cannot carry them.
export TSAN_OPTIONS="log_path=$reports/report second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
bash tests/realtime_test.sh "$build/bin/lumo" "$build/data" "$build/realtime-test" || status=1
# The window tests: exit status 77 is a skip (a tool missing).
run_window_test() { bash "$@" || { [ $? -eq 77 ] || status=1; }; }
run_window_test tests/window_test.sh "$build/bin/lumo" "$build/window-test" "$build/bin/test-module.s3m"
run_window_test tests/viewer_window_test.sh "$build/bin/lumo" "$build/data" "$build/viewer-test"
run_window_test tests/record_window_test.sh "$build/bin/lumo" "$build/record-window-test" "$build/data"
run_window_test tests/display_lost_test.sh "$build/bin/lumo" "$build/display-lost-test" "$build/data"
run_window_test tests/window_display_test.sh "$build/bin/window_display"
run_window_test tests/loop_test.sh "$build/bin/lumo" "$build/data" "$build/loop-test"
run_window_test tests/screensaver_test.sh "$build/bin/lumo" "$build/bin/x_window" "$build/data" "$build/screensaver-test" \
    packaging/lumo.xscreensaver.xml
# The cases of a recording where its threads meet a signal, a stalled ffmpeg or a killed lumo.
"$build/bin/test_record_process" --gtest_brief=1 \
    --gtest_filter='*StalledEncoder*:*KilledRecorder*:*RecordEnd*slow_finish*' || status=1
if compgen -G "$reports/report*" >/dev/null; then
    echo "ThreadSanitizer reports:"
    cat "$reports"/report*
    status=1
fi
[ $status -eq 0 ] && echo "tsan: no reports"
exit $status
