#!/usr/bin/env bash
# Builds the Debian package of Lumo (build-package/lumo_VERSION-1_ARCH.deb) with CPack, and checks
# it with lintian when lintian is installed (no error and no warning may remain). Install it with
# `sudo apt install ./build-package/lumo_*.deb` (which also brings the libraries it depends on).
# build-package/ is this script's own: the programs and the data set only, no tests, benchmarks or
# fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES $LUMO_PACKAGE_PACKAGES
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF -DLUMO_FUZZ=OFF >/dev/null
cmake --build build-package
cd build-package
cpack -G DEB
if command -v lintian >/dev/null 2>&1; then
    deb=$(ls -t lumo_*.deb | head -1)
    echo "lintian $deb"
    lintian --fail-on error,warning "$deb"
fi
