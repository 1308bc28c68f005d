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

# The Debian main archive entry among this machine's apt sources (/etc/apt/sources.list and
# sources.list.d/*.list, *.sources): a "deb" entry for this release's suite (its codename) with the
# component main. Prints "URI SUITE SIGNED-BY" (SIGNED-BY "-" when the entry names no key).
debian_main_entry() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "libopenmpt.sh: /etc/os-release names no release codename" >&2; return 1; }
    local lists=() deb822=()
    [ -f /etc/apt/sources.list ] && lists+=(/etc/apt/sources.list)
    for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
    for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && deb822+=("$f"); done
    {
        # One-line style: deb [options] URI SUITE COMPONENT...
        [ ${#lists[@]} -eq 0 ] || awk '
            { sub(/#.*/, "") }
            $1 == "deb" {
                key = "-"; i = 2
                if ($2 ~ /^\[/) {
                    for (; i <= NF; i++) {
                        if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
                        if ($i ~ /\]$/) { i++; break }
                    }
                }
                uri = $i; suite = $(i + 1)
                for (j = i + 2; j <= NF; j++) if ($j == "main") print uri, suite, key
            }' "${lists[@]}"
        # deb822 style: stanzas of Types, URIs, Suites, Components, Signed-By, Enabled.
        [ ${#deb822[@]} -eq 0 ] || awk '
            function flush(   u, s, nu, ns, a, b, k) {
                if (types ~ /(^| )deb( |$)/ && comps ~ /(^| )main( |$)/ && enabled != "no") {
                    nu = split(uris, a, " "); ns = split(suites, b, " ")
                    for (u = 1; u <= nu; u++) for (k = 1; k <= ns; k++) print a[u], b[k], (key == "" ? "-" : key)
                }
                types = uris = suites = comps = key = enabled = ""
            }
            FNR == 1 { flush() }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { next }
            {
                field = tolower($1); sub(/:$/, "", field); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types") types = value
                else if (field == "uris") uris = value
                else if (field == "suites") suites = value
                else if (field == "components") comps = value
                else if (field == "signed-by") key = value
                else if (field == "enabled") enabled = tolower(value)
            }
            END { flush() }' "${deb822[@]}"
    } | awk -v codename="$codename" '$2 == codename { print; exit }'
}

if [ ! -d "$SRC" ]; then
    # apt-get source reads deb-src entries. The source package comes from the archive this
    # machine installs from: the deb-src twin of its Debian main entry, in a list of its own in
    # a folder of its own (with its own package lists and caches), which is removed again
    # when this script ends, also on failure. The system's apt sources and lists stay as they
    # were found.
    entry=$(debian_main_entry)
    [ -n "$entry" ] || { echo "libopenmpt.sh: no Debian main archive entry (deb, suite $(. /etc/os-release && echo "$VERSION_CODENAME"), component main) in the apt sources" >&2; exit 1; }
    read -r uri suite key <<<"$entry"
    APT_DIR=$(mktemp -d "${TMPDIR:-/tmp}/lumo-apt-XXXXXX")
    trap 'rm -rf "$APT_DIR"' EXIT
    chmod 755 "$APT_DIR"
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/parts"
    {
        echo "Types: deb-src"
        echo "URIs: $uri"
        echo "Suites: $suite"
        echo "Components: main"
        [ "$key" = "-" ] || echo "Signed-By: $key"
    } > "$APT_DIR/deb-src.sources"
    apt_own=(-o "Dir::Etc::SourceList=$APT_DIR/deb-src.sources" -o "Dir::Etc::SourceParts=$APT_DIR/parts"
             -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache")
    echo "libopenmpt.sh: the source package from deb-src $uri $suite main"
    apt-get "${apt_own[@]}" update -qq
    mkdir -p "$SRC_ROOT"
    (cd "$SRC_ROOT" && apt-get "${apt_own[@]}" source -qq "libopenmpt=$LIBOPENMPT_VERSION")
    rm -rf "$APT_DIR"
    trap - EXIT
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
