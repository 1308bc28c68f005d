#!/usr/bin/env bash
# Builds Lumo and plays the show on the default data set (build/data). Extra arguments go to
# lumo, for example: ./run.sh --fullscreen
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF >/dev/null
cmake --build build
exec build/bin/lumo --data build/data "$@"
