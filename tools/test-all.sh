#!/usr/bin/env bash
# Builds and runs every test: the native build, the 32-bit Windows DLL under
# Wine (compared with the native library), the tuner page (WebAssembly under
# Node.js and in Chromium), the release packages as users get them, the
# sanitizer builds, and a bounded run of every fuzz target.
# Run as root to have the missing Debian packages installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/require-packages.sh
require_packages "${NATIVE_PACKAGES[@]}" "${FREI0R_PACKAGES[@]}" "${OBS_PACKAGES[@]}" "${WASM_PACKAGES[@]}" \
    "${WINDOWS_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}" "${RELEASE_PACKAGES[@]}" man-db
# Debian's nodejs comes without npm; a Node.js packaged with its own npm
# must not get Debian's as well.
command -v npm >/dev/null || require_packages npm

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
step() { printf '\n== %s\n' "$*"; }

step "native build and tests"
cmake --preset native
cmake --build --preset native
ctest --preset native

step "32-bit Windows DLL and its tests under Wine"
(
    # Wine keeps its server's folder in TMPDIR: the prefix's own here, so
    # that none of it stays behind in the system's temporary folder.
    export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR="$PWD/build/wine/tmp"
    mkdir -p "$TMPDIR"
    # One wineserver for the whole run (one that exits between two tests can
    # drop the connection of the next one as it starts), then the prefix,
    # made once before the tests run in parallel.
    wineserver -k 2>/dev/null || true
    wineserver -p
    trap 'wineserver -k 2>/dev/null || true' EXIT
    wineboot -i >/dev/null 2>&1
    cmake --preset windows
    cmake --build --preset windows
    ctest --preset windows
)

step "the tuner page: WebAssembly, its tests under Node.js, the page in Chromium"
npm ci --prefix tests/tuner --no-audit --no-fund
cmake --preset wasm
cmake --build --preset wasm
ctest --preset wasm

step "the release packages: built twice, linted, installed, unpacked and used"
tools/check-packages.sh

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

step "every test that paints on several threads, and the frame clock's, under ThreadSanitizer"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

step "fuzzing every input for ${FUZZ_SECONDS}s each, side by side"
cmake --preset fuzz
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=(entry_points picture video frei0r settings tuner)
runs=()
for target in "${targets[@]}"; do
    # A copy of the committed corpus: what a run adds stays out of the tree.
    mkdir "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target"/
    build/fuzz/fuzz/${target}_fuzzer -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
        -artifact_prefix=build/fuzz/"$target"- "$work/$target" >build/fuzz/"$target".log 2>&1 &
    runs+=($!)
done
failed=""
for i in "${!targets[@]}"; do
    target=${targets[$i]} log=build/fuzz/${targets[$i]}.log
    echo "-- $target"
    if wait "${runs[$i]}"; then
        grep -E '^#[0-9]+ +DONE|average_exec_per_sec' "$log"
    else
        # The whole report: the failure, its stack and the input that made it.
        cat "$log"
        failed="$failed $target"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzzing found a failure in:$failed; the inputs are in build/fuzz/" >&2
    exit 1
fi

step "all tests passed"
