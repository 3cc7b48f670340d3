#!/usr/bin/env bash
# Makes both release packages from this source folder:
#   build/release/nitrate_VERSION_amd64.deb
#   build/release-windows/nitrate-VERSION-windows-x86.zip
# and prints their SHA-256 sums, which a build of the same sources anywhere
# gives again; build/SHA256SUMS has them for "sha256sum -c" beside the two.
# Run as root to have the missing Debian packages installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/require-packages.sh
require_packages "${RELEASE_PACKAGES[@]}"
cmake --workflow --preset deb >&2
cmake --workflow --preset windows-zip >&2
sha256sum build/release/nitrate_*_amd64.deb build/release-windows/nitrate-*-windows-x86.zip
(cd build/release && sha256sum nitrate_*_amd64.deb && cd ../release-windows && sha256sum nitrate-*-windows-x86.zip) \
    >build/SHA256SUMS
