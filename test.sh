#!/usr/bin/env bash
# Builds Lumo with its tests, benchmarks and fuzz targets into build/ and runs the whole suite
# through CTest (run.sh and package.sh build into folders of their own).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES $LUMO_TEST_PACKAGES $LUMO_WEB_PACKAGES
lumo_ensure_web_tools
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=ON -DLUMO_BENCH=ON -DLUMO_FUZZ=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
