#!/usr/bin/env bash
# Builds libopenmpt for the web with em++, from Debian's own source package of the version that
# Debian 12 ships, into build-web/libopenmpt/ (lib/libopenmpt.a and include/). Only the module
# player itself: no zlib, mpg123, ogg or vorbis. A finished build is kept and reused.
set -euo pipefail
cd "$(dirname "$0")/.."
LIBOPENMPT_VERSION="0.6.9-1"
OUT="$PWD/build-web/libopenmpt"
STAMP="$OUT/.built-$LIBOPENMPT_VERSION"
[ -f "$STAMP" ] && exit 0

SRC_ROOT="$PWD/build-web/libopenmpt-src"
SRC="$SRC_ROOT/libopenmpt-${LIBOPENMPT_VERSION%-*}"
if [ ! -d "$SRC" ]; then
    # apt-get source reads the deb-src lines; add one for Debian 12 if none is there.
    if ! grep -rqs '^\(deb-src\|Types:.*deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        cat > /etc/apt/sources.list.d/lumo-deb-src.sources <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        apt-get update -qq
    fi
    mkdir -p "$SRC_ROOT"
    (cd "$SRC_ROOT" && apt-get source -qq "libopenmpt=$LIBOPENMPT_VERSION")
fi

# The library's own autotools build, cross-compiled with emconfigure; everything optional is off.
# C++ exceptions are compiled in: the library reports a module it cannot read by throwing inside
# and catching at its C interface.
export NODE_PATH=/usr/share/nodejs
cd "$SRC"
[ -f Makefile ] || emconfigure ./configure --host=wasm32-unknown-none \
    --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
    --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp \
    --without-sdl2 --without-sndfile --without-flac \
    CFLAGS="-O2" CXXFLAGS="-O2 -fexceptions" >configure.out 2>&1 || { tail -20 configure.out; exit 1; }
make -j"${LUMO_JOBS:-8}" libopenmpt.la >make.out 2>&1 || { tail -40 make.out; exit 1; }
mkdir -p "$OUT/lib" "$OUT/include/libopenmpt"
cp .libs/libopenmpt.a "$OUT/lib/"
cp libopenmpt/libopenmpt.h libopenmpt/libopenmpt_config.h libopenmpt/libopenmpt_version.h \
   libopenmpt/libopenmpt.hpp libopenmpt/libopenmpt_ext.h libopenmpt/libopenmpt_ext.hpp \
   "$OUT/include/libopenmpt/"
touch "$STAMP"
echo "libopenmpt $LIBOPENMPT_VERSION built for the web into $OUT"
