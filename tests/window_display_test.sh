#!/usr/bin/env bash
# Runs the window tests of the native display (window_display.cpp) under an Xvfb of their own.
# Usage: window_display_test.sh WINDOW_DISPLAY_PROGRAM [gtest options]
set -u
program=$1
shift
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
. "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
# No sound device is needed: lumo runs with --sound none; SDL's audio stays out of it.
SDL_AUDIODRIVER=dummy "$program" --gtest_brief=1 "$@"
