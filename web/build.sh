#!/usr/bin/env bash
# Builds the web version of Lumo into build-web/site/: the page, the engine as WebAssembly
# (lumo.js, lumo.wasm) and the default data set packed beside it (lumo.data). Uses Debian's
# emscripten; libopenmpt is built once from Debian's source package and kept in build-web/.
# The default data set comes from the native build's lumo-assets (build/data, or LUMO_WEB_DATA).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
lumo_ensure_packages $LUMO_BUILD_PACKAGES $LUMO_WEB_PACKAGES
# Debian's em++ finds its JavaScript tools (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
JOBS="${LUMO_JOBS:-8}"

DATA="${LUMO_WEB_DATA:-$PWD/build/data}"
if [ ! -f "$DATA/.stamp" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target lumo-data -j "$JOBS"
    DATA="$PWD/build/data"
fi
LUMO_JOBS="$JOBS" bash web/libopenmpt.sh

mkdir -p build-web
emcmake cmake -S . -B build-web/cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLUMO_WEB_DATA="$DATA" >build-web/configure.out 2>&1 || { cat build-web/configure.out; exit 1; }
cmake --build build-web/cmake -j "$JOBS"

SITE=build-web/site
mkdir -p "$SITE"
cp web/index.html web/page.js web/audio-worklet.js "$SITE/"
cp build-web/cmake/bin/lumo.js build-web/cmake/bin/lumo.wasm build-web/cmake/bin/lumo.data "$SITE/"
echo "The web version is in $SITE (web/serve.sh serves it)"
