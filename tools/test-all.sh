#!/usr/bin/env bash
# Builds and runs every test: the native build, the 32-bit Windows DLL under
# Wine (compared with the native library), the tuner page (WebAssembly under
# Node.js and in Chromium), the sanitizer build, and a bounded fuzz run.
# Run as root to have the missing Debian packages installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/require-packages.sh
require_packages "${NATIVE_PACKAGES[@]}" "${FREI0R_PACKAGES[@]}" "${WASM_PACKAGES[@]}" \
    "${WINDOWS_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
step() { printf '\n== %s\n' "$*"; }

step "native build and tests"
cmake --preset native
cmake --build --preset native
ctest --preset native

step "32-bit Windows DLL and its tests under Wine"
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One wineserver for the whole run (one that exits between two tests can drop
# the connection of the next one as it starts), then the prefix, made once
# before the tests run in parallel.
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
wineserver -k 2>/dev/null || true
trap - EXIT

step "the tuner page: WebAssembly, its tests under Node.js, the page in Chromium"
npm ci --prefix tests/tuner --no-audit --no-fund
cmake --preset wasm
cmake --build --preset wasm
ctest --preset wasm

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

step "fuzzing the entry points for ${FUZZ_SECONDS}s"
cmake --preset fuzz
cmake --build --preset fuzz
corpus=$(mktemp -d)
log=build/fuzz/fuzz.log
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/* "$corpus"/
if build/fuzz/fuzz/entry_points_fuzzer -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$corpus" >"$log" 2>&1; then
    tail -n 12 "$log"
else
    # The whole report: the crash, its stack and the input that made it.
    cat "$log"
    echo "fuzzing found a failure; the input is in build/fuzz/" >&2
    exit 1
fi

step "all tests passed"
