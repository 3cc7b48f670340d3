#!/usr/bin/env bash
# Sourced by the project's scripts: require_packages PKG... installs the
# Debian packages that are missing when run as root, and otherwise names them
# and stops.
require_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: ${missing[*]}" >&2
        echo "install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    for pkg in "${missing[@]}"; do
        if [[ "$pkg" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
            dpkg --add-architecture i386
        fi
    done
    echo "installing: ${missing[*]}" >&2
    apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# What the nitrate tool needs, and on top of it the native tests and benchmark.
TOOL_PACKAGES=(cmake ninja-build g++ pkg-config libcli11-dev libpng-dev libwebp-dev libtbb-dev libstb-dev
               libjpeg62-turbo-dev libexif-dev libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev
               libswresample-dev libavutil-dev)
# The tool's tests make and read pictures and clips with ffmpeg; the twin
# tests run the AVX-512 twins on any CPU through SIMD Everywhere.
NATIVE_PACKAGES=("${TOOL_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev ffmpeg libsimde-dev)

# The frei0r filter and the GStreamer element, and the video hosts their
# tests run them in (melt and an editor's preview through python3-mlt;
# Shotcut and Kdenlive under Xvfb with Mesa's software GL, driven by
# xdotool).
FREI0R_PACKAGES=(frei0r-plugins-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev ffmpeg melt python3-mlt
                 gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
                 shotcut kdenlive dbus-daemon xvfb xauth xdotool libgl1-mesa-dri)

# The OBS Studio filter (libobs, and libpng for its speck sheets), and
# Debian's OBS to test it in under Xvfb, driven over obs-websocket from
# Debian's Python and quit as its window is closed.
OBS_PACKAGES=(libobs-dev libpng-dev obs-studio xvfb xauth libgl1-mesa-dri ffmpeg python3 python3-websocket python3-xlib)

# The tuner page: WebAssembly with clang, its tests under Node.js and in
# Chromium (driven by playwright-core from npm, with esbuild and TypeScript
# for the WebGL module's package test), compared with the tool's frames
# through ffmpeg.
WASM_PACKAGES=(clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32
               nodejs chromium ffmpeg)

# The 32-bit Windows cross-build and Wine to run its tests.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 wine wine32:i386 googletest)

# The sanitizer and fuzzing builds: clang, and what the fuzzed readers and
# the frei0r module are built with.
SANITIZER_PACKAGES=(clang libclang-rt-14-dev "${TOOL_PACKAGES[@]}" frei0r-plugins-dev libsimde-dev)

# The release packages: the Debian package (its man page, dependencies and
# checks) from the tool's and the filter's build, the Windows zip from the
# DLL's and the tuner page's, the documentation's pages of both (cmark-gfm)
# and the source archive (git).
RELEASE_PACKAGES=("${TOOL_PACKAGES[@]}" frei0r-plugins-dev libobs-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev help2man
                  dpkg-dev file lintian strip-nondeterminism
                  unzip g++-mingw-w64-i686 clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
                  libclang-rt-14-dev-wasm32 nodejs cmark-gfm git)
