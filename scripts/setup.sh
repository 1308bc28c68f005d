# Shared by run.sh, test.sh and package.sh: makes sure the Debian packages that Lumo needs are there.
# Installs what is missing with apt-get when running as root or with sudo; otherwise names the
# packages and stops.

LUMO_BUILD_PACKAGES="cmake ninja-build g++ pkg-config libsdl2-dev libopenmpt-dev libpng-dev libgif-dev libx11-dev"
# The Debian package (package.sh): dpkg-shlibdeps works out its dependencies.
LUMO_PACKAGE_PACKAGES="dpkg-dev file"
# The tests also build, check (lintian, desktop-file-validate, appstreamcli) and install the
# package and read the manual pages with man.
LUMO_TEST_PACKAGES="libgtest-dev libbenchmark-dev lib3ds-dev libxmp-dev xvfb xauth xdotool x11-utils ffmpeg man-db lintian desktop-file-utils appstream libxml2-utils $LUMO_PACKAGE_PACKAGES"
# fuzz/run.sh: clang with its sanitizer and libFuzzer libraries.
LUMO_FUZZ_PACKAGES="clang libclang-rt-14-dev"
# The web version (web/build.sh) and its test in a real browser.
LUMO_WEB_PACKAGES="emscripten node-acorn nodejs dpkg-dev python3 chromium"

lumo_missing_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    echo "${missing[@]:-}"
}

lumo_ensure_packages() {
    local missing
    missing=$(lumo_missing_packages "$@")
    [ -z "$missing" ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo="sudo"
        else
            echo "Lumo needs these Debian packages: $missing" >&2
            echo "Install them with: sudo apt-get install $missing" >&2
            exit 1
        fi
    fi
    echo "Installing: $missing"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# The npm packages of the web test (web/package.json, pinned in its lock file) in web/node_modules.
lumo_ensure_web_tools() {
    command -v npm >/dev/null 2>&1 || lumo_ensure_packages npm
    [ -d web/node_modules/playwright-core ] || (cd web && npm ci --no-audit --no-fund --silent)
}
