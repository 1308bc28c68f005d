#!/usr/bin/env bash
# AddressSanitizer and UBSan over the whole show: builds build-asan (-DLUMO_ASAN=ON) and runs its
# CTest test leak_check_asan (tests/leak_check_test.sh): the whole show headless, a recording and
# a window under Xvfb, each ended as the show ends, with LeakSanitizer's check over all of it at
# the program's end, and a program that loses a block on purpose to show that the check looks.
# Fails on any report; CI runs it. (The whole suite in the same build: cmake --build build-asan,
# then ctest --test-dir build-asan.) CTest runs lumo with an empty config folder of its own
# (tests/CMakeLists.txt), so that no config file of whoever runs this reaches it.
#   scripts/asan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES $LUMO_TEST_PACKAGES

build=${LUMO_ASAN_BUILD:-build-asan}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_ASAN=ON -DLUMO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target lumo lumo-data leak_at_exit >/dev/null
ctest --test-dir "$build" --output-on-failure -R '^leak_check_asan$'
