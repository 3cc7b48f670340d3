#!/usr/bin/env bash
# Makes a release from this source folder, in build/dist/, to publish:
#   nitrate_VERSION_amd64.deb          (built in build/release)
#   nitrate-VERSION-windows-x86.zip    (built in build/release-windows)
#   nitrate-VERSION.tar.gz             the sources, the commit's git archive
#   SHA256SUMS                         their sums, for "sha256sum -c", and
#                                      the commit they were made from
# and prints the sums, which a build of the same commit anywhere gives again
# (see "Releases" in README.md). Run as root to have the missing Debian
# packages installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/require-packages.sh
require_packages "${RELEASE_PACKAGES[@]}"
version=$(sed -n 's/^project(nitrate VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
archive=nitrate-$version.tar.gz
status=0
commit=$(tools/source-archive.sh "$dist/$archive" 2>"$dist/archive.log") || status=$?
if [ "$status" -eq 0 ]; then
    rm "$dist/archive.log"
    if [ "${commit#* }" = CHANGED ]; then
        commit=${commit% *}
        echo "warning: the sources differ from commit $commit; this release cannot be made again from the repository" >&2
        origin="commit $commit and changes not committed"
    else
        origin="commit $commit"
    fi
elif [ "$status" -eq 3 ]; then
    # Built from sources that are no checkout of their own, such as an
    # unpacked source archive: the packages only.
    echo "$(cat "$dist/archive.log"): the packages only" >&2
    rm "$dist/archive.log"
    archive=""
    origin="sources that are not a git checkout"
else
    cat "$dist/archive.log" >&2
    exit 1
fi
cmake --workflow --preset deb >&2
cmake --workflow --preset windows-zip >&2
cp build/release/nitrate_"$version"_amd64.deb build/release-windows/nitrate-"$version"-windows-x86.zip "$dist/"
# sha256sum -c skips lines that start with "#".
(
    cd "$dist"
    echo "# nitrate $version, made from $origin"
    sha256sum nitrate_"$version"_amd64.deb nitrate-"$version"-windows-x86.zip $archive
) >"$dist/SHA256SUMS.part"
mv "$dist/SHA256SUMS.part" "$dist/SHA256SUMS"
cat "$dist/SHA256SUMS"
