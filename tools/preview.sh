#!/usr/bin/env bash
# Builds the nitrate tool and runs its preview: without arguments, on the
# built-in picture into ./nitrate-preview. Any arguments go to
# "nitrate preview". Run as root to have the missing Debian packages installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/require-packages.sh"
require_packages "${TOOL_PACKAGES[@]}"
(cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native --target nitrate_tool >/dev/null)
exec "$root/build/native/tools/nitrate" preview "$@"
