#!/usr/bin/env bash
# Builds both release packages and checks them as users get them:
# - built again from a copy of the sources in another folder, later, under
#   another umask and time zone, they are the same byte for byte, and every
#   folder in them is 0755, every file 0644 or 0755;
# - lintian finds nothing in the Debian package;
# - installed with apt-get (as root), the tool, the man page and the frei0r
#   filter in ffmpeg, melt, GStreamer and Shotcut work for another user than
#   root with no environment set, and removing the package leaves nothing of
#   it behind;
# - from the unpacked zip, the DLL passes the module tests under Wine and the
#   tuner page its browser test;
# - the nitrate-webgl package and its example are the same in both
#   packages; the example animates served from the zip's folder, and the
#   package, packed and installed into a game, gives the tool's frames.
# Needs the native, Windows and WebAssembly builds of tools/test-all.sh
# (their tests and tools) and npm's playwright-core in tests/tuner.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/require-packages.sh
require_packages "${RELEASE_PACKAGES[@]}" "${FREI0R_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" chromium man-db

step() { printf '\n== %s\n' "$*"; }
fail() { echo "package check failed: $*" >&2; exit 1; }
version=$(sed -n 's/^project(nitrate VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=$PWD/build/release/nitrate_${version}_amd64.deb
zip=$PWD/build/release-windows/nitrate-${version}-windows-x86.zip
work=$(mktemp -d)
installed=""  # set while the check has the package installed
cleanup() {
    wineserver -k 2>/dev/null || true
    # A check that fails with the package installed removes it again.
    [ -z "$installed" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -q nitrate >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

step "both packages, under umask 022 in UTC"
(umask 022 && TZ=UTC tools/release.sh) >"$work/sums-here"
cat "$work/sums-here"
diff <(sed 's|  .*/|  |' "$work/sums-here") build/SHA256SUMS || fail "build/SHA256SUMS does not give the packages' sums"

step "both packages again, from a copy of the sources in another folder, under umask 077 in UTC+13:45"
copy=$work/elsewhere/nitrate-$version
mkdir -p "$copy"
if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$copy"
else
    tar --exclude=./build --exclude=./out --exclude=node_modules -cf - . | tar -xf - -C "$copy"
fi
(cd "$copy" && umask 077 && TZ=Pacific/Chatham tools/release.sh) >"$work/sums-elsewhere"
if ! diff "$work/sums-here" "$work/sums-elsewhere"; then
    fail "the packages differ between two builds of the same sources"
fi
echo "the same bytes: both packages"
rm -rf "$work/elsewhere"

step "permissions"
# Whoever unpacks them, as whatever user: folders 0755, files 0644 or 0755.
unusual=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - |
          awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/ || $2 != "root/root"')
[ -z "$unusual" ] || fail "in the .deb, other permissions or owners: $unusual"
unusual=$(zipinfo "$zip" | awk '/^[-d]/ && $1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/')
[ -z "$unusual" ] || fail "in the zip, other permissions: $unusual"
echo "folders 0755, files 0644 or 0755, in both"

step "lintian"
# lintian leaves a scratch file behind in its TMPDIR; every tag down to the
# pedantic and informational ones is overridden with its reason, or fails.
TMPDIR="$work" lintian --fail-on error,warning,info,pedantic --display-info --pedantic "$deb"
echo "lintian: nothing to report"
# The symbols file names exactly what the library exports.
mkdir "$work/deb"
dpkg-deb -R "$deb" "$work/deb"
exported=$(nm -D --defined-only "$work"/deb/usr/lib/*/libnitrate.so.1.* | awk '{ print $3 "@Base" }' | sort)
listed=$(awk '/^ / { print $1 }' "$work/deb/DEBIAN/symbols" | sort)
[ "$exported" = "$listed" ] || fail "the symbols file lists $listed; the library exports $exported"
# The man page fits 80 columns; the change log is this version's changes.
wide=$(zcat "$work/deb/usr/share/man/man1/nitrate.1.gz" | MANWIDTH=80 man -l - 2>/dev/null | awk 'length > 80')
[ -z "$wide" ] || fail "the man page has lines wider than 80 columns: $wide"
zcat "$work/deb/usr/share/doc/nitrate/changelog.gz" | grep -q "nitrate preview: the effect on a PNG" ||
    fail "the package's change log does not have the changes of CHANGELOG.md"
web_parts="nitrate-webgl/nitrate-webgl.d.ts nitrate-webgl/nitrate-webgl.js nitrate-webgl/nitrate-webgl.mjs nitrate-webgl/package.json webgl-example.html "
web_files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
[ "$(web_files "$work/deb/usr/share/nitrate")" = "$web_parts" ] ||
    fail "/usr/share/nitrate holds $(web_files "$work/deb/usr/share/nitrate")"
mv "$work/deb/usr/share/nitrate" "$work/deb-web-parts"
rm -rf "$work/deb"

step "the Debian package, installed"
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: installing the package needs apt-get as root; skipped"
else
    if dpkg-query -W -f='${Status}' nitrate 2>/dev/null | grep -q 'install ok installed'; then
        fail "a nitrate package is installed already; remove it first"
    fi
    installed=yes
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "apt-get install"; }
    dpkg -L nitrate >"$work/files"
    # Another user than the one who installed it, in a folder of its own,
    # with nothing from this shell: no FREI0R_PATH, a fresh GStreamer registry.
    chmod 0711 "$work"
    user=$work/user
    home=$user/home
    mkdir -p "$home"
    # The scripts that user runs, in its own folder: the sources may lie in
    # a folder only their owner may enter (as one made by mktemp -d).
    cp -r tests/shotcut.sh tests/support "$user/"
    chown -R nobody: "$user"
    as_user() {
        (cd "$user" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" runuser -u nobody -- "$@")
    }
    [ "$(as_user nitrate --version)" = "nitrate $version" ] || fail "nitrate --version"
    if grep -rqs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
        echo "this system's dpkg leaves man pages out (path-exclude): man -w skipped"
    else
        as_user man -w nitrate >/dev/null || fail "man -w nitrate"
    fi
    # grep reads all of a long listing: with -q it could stop early, and the
    # writer's broken pipe would fail the pipeline.
    /sbin/ldconfig -p | grep 'libnitrate\.so\.1 ' >/dev/null || fail "libnitrate.so.1 is not in the library cache"
    as_user ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 picture.png
    as_user nitrate preview picture.png --out preview --frames 3 >/dev/null || fail "nitrate preview"
    [ -s "$user/preview/contact-sheet.png" ] || fail "nitrate preview wrote no contact sheet"
    as_user ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 10 -c:v ffv1 clip.mkv
    frames() { as_user ffmpeg -v error -i "$1" -f framemd5 -; }
    as_user ffmpeg -v error -i clip.mkv -vf frei0r=filter_name=nitrate -c:v ffv1 ffmpeg.mkv ||
        fail "ffmpeg with the frei0r filter"
    [ "$(frames ffmpeg.mkv)" != "$(frames clip.mkv)" ] || fail "ffmpeg's frames are not changed by the filter"
    meltRender() { as_user "$user/support/melt-render" "$@"; }
    meltRender melt.mkv -silent clip.mkv -filter frei0r.nitrate -consumer avformat:melt.mkv vcodec=ffv1 real_time=-1 ||
        fail "melt with the frei0r filter"
    meltRender melt-plain.mkv -silent clip.mkv -consumer avformat:melt-plain.mkv vcodec=ffv1 real_time=-1 ||
        fail "melt without a filter"
    [ "$(frames melt.mkv)" != "$(frames melt-plain.mkv)" ] || fail "melt did not find the filter"
    as_user gst-inspect-1.0 frei0r-filter-nitrate >/dev/null || fail "gst-inspect-1.0 frei0r-filter-nitrate"
    for part in $web_parts; do as_user test -r "/usr/share/nitrate/$part" || fail "/usr/share/nitrate/$part"; done
    as_user "$user/shotcut.sh" /usr/lib/frei0r-1 installed "$user/shotcut" || fail "the filter in Shotcut"
    echo "installed: nitrate --version, man -w, preview, ffmpeg, melt, GStreamer, Shotcut and nitrate-webgl"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q nitrate >"$work/purge.log" 2>&1 ||
        { cat "$work/purge.log"; fail "apt-get purge"; }
    installed=""
    while IFS= read -r path; do
        if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then fail "$path is left after removal"; fi
    done <"$work/files"
    for folder in /usr/share/doc/nitrate /usr/share/nitrate; do
        [ ! -e "$folder" ] || fail "$folder is left after removal"
    done
    if /sbin/ldconfig -p | grep 'libnitrate\.so' >/dev/null; then fail "libnitrate is left in the library cache"; fi
    echo "removed: nothing of it is left"
fi

step "the Windows zip, unpacked"
unzip -q "$zip" -d "$work/zip"
folder=$work/zip/nitrate-$version-windows-x86
[ "$(cd "$folder" && ls | tr '\n' ' ')" = "LICENSE.txt README.txt SHA256SUMS THIRD-PARTY.txt nitrate-tuner.html nitrate-webgl nitrate.dll webgl-example.html " ] ||
    fail "the zip holds $(cd "$folder" && ls | tr '\n' ' ')"
(cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "the zip's SHA256SUMS"
for text in LICENSE.txt README.txt THIRD-PARTY.txt; do
    [ "$(grep -c $'\r$' "$folder/$text")" -eq "$(wc -l <"$folder/$text")" ] || fail "$text has lines without CRLF"
done
title=$(head -n 1 "$folder/README.txt" | tr -d '\r') underline=$(sed -n 2p "$folder/README.txt" | tr -d '\r')
[ "${#underline}" -eq "${#title}" ] || fail "README.txt's title is underlined with ${#underline} of ${#title} characters"
for part in winpthreads gdtoa "Lucent Technologies" "Permission is hereby granted"; do
    grep -q "$part" "$folder/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt does not have $part's notice"
done
if i686-w64-mingw32-objdump -h "$folder/nitrate.dll" | grep -q '\.debug'; then fail "the DLL has debug sections"; fi
i686-w64-mingw32-nm "$folder/nitrate.dll" 2>&1 | grep -qx '.*no symbols' || fail "the DLL has a symbol table"
echo "the zip: its sums, its texts in CRLF, the runtime's notices, the DLL stripped"
strings -el "$folder/nitrate.dll" | grep -x "$version" >/dev/null || fail "the DLL's version resource does not say $version"
cmake -DMODULE="$folder/nitrate.dll" -DNM=i686-w64-mingw32-nm -DOBJDUMP=i686-w64-mingw32-objdump -DWINDOWS=1 \
    -P tests/check_exports.cmake
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true
wineserver -p
wineboot -i >/dev/null 2>&1
NITRATE_MODULE="$folder/nitrate.dll" ctest --preset windows -R 'Module|HostileHosts'
cmake -DEMULATOR="$PWD/cmake/wine-run" -DRECORDER="$PWD/build/windows/tests/session_digest.exe" \
    -DMODULE="$folder/nitrate.dll" -DCHECKER="$PWD/build/native/tests/session_digest" \
    -DLISTING="$work/sessions.txt" -P tests/compare_sessions.cmake
echo "the zip's DLL: its exports, its tests and the native library's sessions"
PAGE="$folder/nitrate-tuner.html" TOOL="$PWD/build/native/tools/nitrate" OUT="$work/browser" \
    node --test tests/tuner/tuner.test.mjs
echo "the zip's tuner page: its browser test"

for part in $web_parts; do
    cmp "$folder/$part" "$work/deb-web-parts/$part" || fail "$part differs between the zip and the .deb"
done
FOLDER="$folder" node --test tests/tuner/webgl-example.test.mjs
PACKAGE="$folder/nitrate-webgl" TOOL="$PWD/build/native/tools/nitrate" OUT="$work/browser" \
    node --test tests/tuner/webgl-module.test.mjs
echo "the nitrate-webgl package and its example: the same in both packages, their browser tests"
