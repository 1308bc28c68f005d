#!/usr/bin/env bash
# Builds the Lumo programs and plays the show on the default data set (build-run/data). Extra
# arguments go to lumo, for example: ./run.sh --fullscreen
# build-run/ is this script's own: the programs and the data set only, no tests, benchmarks or
# fuzz targets (test.sh builds into build/, package.sh into build-package/).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF -DLUMO_FUZZ=OFF >/dev/null
cmake --build build-run
exec build-run/bin/lumo --data build-run/data "$@"
