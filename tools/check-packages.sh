#!/usr/bin/env bash
# Builds both release packages and checks them as users get them:
# - built again from the source archive the release makes (from a copy of
#   the sources, where they are no git checkout), unpacked in a folder whose
#   path has spaces and other characters, later, under another umask and
#   time zone, they are the same byte for byte, and every folder in them is
#   0755, every file 0644 or 0755; the source archive made again under
#   another umask, time zone and git settings is the same too;
# - lintian finds nothing in the Debian package; its plug-in module is in a
#   folder of its own, off the linker's path; its documentation's pages and
#   the zip's have every page a shipped file points to and every link and
#   picture; its AppStream metadata validates;
# - what every shipped binary takes from others is held against the
#   notices both packages carry, and the check fails without one of them;
# - installed with apt-get (as root), the tool, the man page, the plug-in
#   module loaded by its path, the GStreamer element, the frei0r filter in
#   ffmpeg, melt, GStreamer, Shotcut and Kdenlive, and the OBS filter in OBS
#   Studio work for another user than root with no environment set, ldconfig does not list the module,
#   and removing the package leaves nothing of it behind;
# - from the unpacked zip, the DLL passes the module tests under Wine and the
#   tuner page its browser test; its speck sheet gives the tool's frames
#   with its built-in sheet;
# - the web parts (the nitrate-webgl package among them) are the same in
#   both packages; the example animates served from the zip's folder, and
#   the package, packed and installed into a game, gives the tool's frames.
# Needs the native, Windows and WebAssembly builds of tools/test-all.sh
# (their tests and tools) and npm's playwright-core in tests/tuner.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/require-packages.sh
require_packages "${RELEASE_PACKAGES[@]}" "${FREI0R_PACKAGES[@]}" "${OBS_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
    chromium man-db appstream kdenlive dbus-daemon

step() { printf '\n== %s\n' "$*"; }
fail() { echo "package check failed: $*" >&2; exit 1; }
version=$(sed -n 's/^project(nitrate VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=$PWD/build/release/nitrate_${version}_amd64.deb
zip=$PWD/build/release-windows/nitrate-${version}-windows-x86.zip
work=$(mktemp -d)
installed=""  # set while the check has the package installed
cleanup() {
    # A check that fails with the package installed removes it again.
    [ -z "$installed" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -q nitrate >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

step "both packages and the source archive, under umask 022 in UTC"
(umask 022 && TZ=UTC tools/release.sh) >"$work/sums-here"
cat "$work/sums-here"
dist=$PWD/build/dist
diff "$work/sums-here" "$dist/SHA256SUMS" || fail "build/dist/SHA256SUMS does not give the packages' sums"
(cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) || fail "build/dist/SHA256SUMS"
archive=$dist/nitrate-$version.tar.gz
# Paths as builders have them: spaces, quotes, dollar signs and other
# characters a shell or a build tool may read as its own.
elsewhere="$work/a much/longer path (it's & \$HOME, x=1 ~+@%!)/nitrate-$version"
mkdir -p "$elsewhere"
if git rev-parse --git-dir >/dev/null 2>&1; then
    [ -s "$archive" ] || fail "no source archive beside the packages"
    grep -q "^# nitrate $version, made from commit $(git rev-parse HEAD)" "$dist/SHA256SUMS" ||
        fail "SHA256SUMS does not name the commit the release is made from"

    step "the source archive again, under umask 077 in UTC+13:45, with git settings that change archives"
    printf '[tar]\n\tumask = 0077\n[core]\n\tautocrlf = true\n' >"$work/gitconfig"
    (umask 077 && TZ=Pacific/Chatham GIT_CONFIG_GLOBAL="$work/gitconfig" tools/source-archive.sh "$work/again.tar.gz") \
        >/dev/null
    cmp "$archive" "$work/again.tar.gz" || fail "the source archive differs between two makings of it"
    echo "the same bytes: the source archive"
    copied="the source archive"
    tar -xzf "$archive" -C "$(dirname "$elsewhere")"
else
    copied="a copy of the sources"
    tar --exclude=./build --exclude=./out --exclude=node_modules -cf - . | tar -xf - -C "$elsewhere"
fi

step "both packages again, from $copied in \"${elsewhere#"$work/"}\", under umask 077 in UTC+13:45"
(cd "$elsewhere" && umask 077 && TZ=Pacific/Chatham tools/release.sh) >"$work/sums-elsewhere"
if ! diff <(grep -v '^#' "$work/sums-here" | grep -v " nitrate-$version.tar.gz\$") <(grep -v '^#' "$work/sums-elsewhere"); then
    fail "the packages differ between two builds of the same sources"
fi
echo "the same bytes: both packages"
rm -rf "$work/a much"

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
# OBS Studio's libraries are OBS's to bring: the package works without them.
depends=$(dpkg-deb -f "$deb" Depends)
case ", $depends," in *" libobs"*) fail "the package depends on OBS Studio's libraries: $depends" ;; esac
[ "$(dpkg-deb -f "$deb" Enhances)" = obs-studio ] || fail "the package does not say it enhances obs-studio"
mkdir "$work/deb"
dpkg-deb -R "$deb" "$work/deb"
# The plug-in module exports its four entry points, from a folder of its
# own; no library of the package is on the linker's path.
module=$work/deb/usr/lib/x86_64-linux-gnu/nitrate/libnitrate.so
[ -f "$module" ] || fail "the plug-in module is not in /usr/lib/x86_64-linux-gnu/nitrate"
cmake -DMODULE="$module" -DNM=nm -P tests/check_exports.cmake
for folder in "$work"/deb/lib "$work"/deb/usr/lib "$work"/deb/usr/lib/x86_64-linux-gnu; do
    if compgen -G "$folder/*.so*" >/dev/null; then fail "a library on the linker's path: $(ls "$folder"/*.so*)"; fi
done
# The man page fits 80 columns; the change log is this version's changes.
wide=$(zcat "$work/deb/usr/share/man/man1/nitrate.1.gz" | MANWIDTH=80 man -l - 2>/dev/null | awk 'length > 80')
[ -z "$wide" ] || fail "the man page has lines wider than 80 columns: $wide"
zcat "$work/deb/usr/share/doc/nitrate/changelog.gz" | grep -q "nitrate preview: the effect on a PNG" ||
    fail "the package's change log does not have the changes of CHANGELOG.md"
web_parts="nitrate-speck-sheet.png nitrate-tuner.html nitrate-webgl/nitrate-webgl.d.ts nitrate-webgl/nitrate-webgl.js
nitrate-webgl/nitrate-webgl.mjs nitrate-webgl/package.json webgl-example.html"
web_files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
[ "$(web_files "$work/deb/usr/share/nitrate")" = "$(echo $web_parts) " ] ||
    fail "/usr/share/nitrate holds $(web_files "$work/deb/usr/share/nitrate")"
# The documentation: every page a shipped file points to is there, and
# every link and picture of the pages is.
docs_hold() {  # docs_hold FOLDER WHAT: every page and picture the pages link to is in FOLDER
    local folder=$1 what=$2 page target
    for page in "$folder"/*.html; do
        for target in $(grep -o '\(href\|src\)="[^"#:]*[#"]' "$page" | sed 's/^[a-z]*="//; s/[#"]$//' | sort -u); do
            [ -z "$target" ] || [ -f "$folder/$target" ] || fail "$what: $(basename "$page") links to $target, which is missing"
        done
    done
}
points_to() {  # points_to FILE FOLDER PREFIX: the pages FILE names after PREFIX are in FOLDER
    local file=$1 folder=$2 prefix=$3 page named=""
    for page in $(grep -ao "$prefix[a-z0-9-]*\.html" "$file" | sed "s|^$prefix||" | sort -u); do
        [ -f "$folder/$page" ] || fail "$(basename "$file") points to $prefix$page, which the package does not have"
        named=yes
    done
    [ -n "$named" ] || fail "$(basename "$file") points to no page of the documentation"
}
doc=$work/deb/usr/share/doc/nitrate
docs_hold "$doc" "/usr/share/doc/nitrate"
zcat "$work/deb/usr/share/man/man1/nitrate.1.gz" >"$work/nitrate.1"
points_to "$work/nitrate.1" "$doc" /usr/share/doc/nitrate/
points_to "$work/deb/usr/share/nitrate/nitrate-webgl/nitrate-webgl.js" "$doc" /usr/share/doc/nitrate/
# AppStream: the editor add-on's metadata is valid, down to the pedantic
# hints, and extends the ids the editors' own metadata give them.
metainfo=$work/deb/usr/share/metainfo
compgen -G "$metainfo/*.metainfo.xml" >/dev/null || fail "no AppStream metadata in /usr/share/metainfo"
appstreamcli validate --pedantic --no-net "$metainfo"/*.metainfo.xml || fail "appstreamcli validate"
for extended in $(sed -n 's|.*<extends>\([^<]*\)</extends>.*|\1|p' "$metainfo"/*.metainfo.xml | sort -u); do
    grep -lq "<id>$extended</id>" /usr/share/metainfo/*.xml ||
        fail "the metadata extends $extended, which no installed program's metadata names"
done
echo "the plug-in module off the linker's path, the documentation's pages and links, the AppStream metadata"
# What each binary takes from others, held against the notices the package
# carries (made by the build from the same listing; here read as shipped).
notices() {  # notices zip|deb LISTING SHIPPED_NOTICES
    local mode=$1 listing=$2 shipped=$3
    awk -F'\t' '{ taken[$1] = taken[$1] " " $2 ":" $3 } END { for (file in taken) print file ":" taken[file] }' \
        "$listing" | sort
    node cmake/third-party-notices.mjs check "$mode" "$listing" "$shipped"
}
notices deb build/release/linked-parts.tsv "$work/deb/usr/share/doc/nitrate/copyright"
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
    cp -r tests/shotcut.sh tests/kdenlive-lists.sh tests/support tests/obs "$user/"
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
    # The plug-in module is off the linker's path: not in the library cache,
    # and -lnitrate finds nothing; a host loads it by its path.
    if /sbin/ldconfig -p | grep 'libnitrate' >/dev/null; then fail "ldconfig -p lists libnitrate"; fi
    echo 'int main() { return 0; }' >"$work/linked.cpp"
    if c++ "$work/linked.cpp" -lnitrate -o "$work/linked" 2>/dev/null; then fail "a program links with -lnitrate"; fi
    NITRATE_MODULE=/usr/lib/x86_64-linux-gnu/nitrate/libnitrate.so ctest --preset native -R 'Module|HostileHosts' \
        >"$work/module-tests.log" || { cat "$work/module-tests.log"; fail "the installed module's tests"; }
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
    # The GStreamer element, found in GStreamer's own plug-in folder, lists
    # itself and changes the frames.
    as_user gst-inspect-1.0 nitrate >"$work/gst-inspect.txt" || fail "gst-inspect-1.0 nitrate"
    grep -q "Filter/Effect/Video" "$work/gst-inspect.txt" || fail "gst-inspect-1.0 nitrate names no class"
    gstFrames() {  # gstFrames ELEMENT...: ten frames through ELEMENT, as framemd5
        as_user gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,format=RGBA,width=320,height=240 \
            ! "$@" ! videoconvert ! video/x-raw,format=RGB ! filesink location=gst.rgb &&
            as_user ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 320x240 -i gst.rgb -f framemd5 -
    }
    [ "$(gstFrames nitrate look=old)" != "$(gstFrames identity)" ] || fail "the GStreamer element changes no frame"
    for part in $web_parts; do as_user test -r "/usr/share/nitrate/$part" || fail "/usr/share/nitrate/$part"; done
    as_user test -r /usr/share/doc/nitrate/index.html || fail "/usr/share/doc/nitrate/index.html"
    as_user "$user/shotcut.sh" /usr/lib/frei0r-1 installed "$user/shotcut" || fail "the filter in Shotcut"
    # Kdenlive takes the effect; with the module hidden from MLT, it says
    # the same description's filter is not available, so it read it.
    [ "$(as_user "$user/kdenlive-lists.sh" "$user/kdenlive")" = found ] || fail "Kdenlive does not find the filter"
    mkdir "$user/other-filters"
    for filter in /usr/lib/frei0r-1/*.so; do
        [ "$filter" = /usr/lib/frei0r-1/nitrate.so ] || ln -s "$filter" "$user/other-filters/"
    done
    chown -R nobody: "$user/other-filters"
    [ "$(as_user env FREI0R_PATH="$user/other-filters" "$user/kdenlive-lists.sh" "$user/kdenlive")" = "not available" ] ||
        fail "Kdenlive did not read the filter's description"
    # The OBS filter as OBS finds it installed: every look, byte for byte.
    as_user xvfb-run -a -s "-screen 0 1280x800x24" python3 "$user/obs/obs_filter_test.py" nitrate installed installed \
        "$user/obs-test" ImageSource.test_every_look_and_the_settings_beside_them || fail "the filter in OBS Studio"
    echo "installed: nitrate --version, man -w, preview, the module loaded by its path, ffmpeg, melt,"
    echo "GStreamer (the element and the filter), Shotcut, Kdenlive, OBS Studio, nitrate-webgl and the documentation"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q nitrate >"$work/purge.log" 2>&1 ||
        { cat "$work/purge.log"; fail "apt-get purge"; }
    installed=""
    while IFS= read -r path; do
        if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then fail "$path is left after removal"; fi
    done <"$work/files"
    for folder in /usr/share/doc/nitrate /usr/share/nitrate /usr/lib/x86_64-linux-gnu/nitrate; do
        [ ! -e "$folder" ] || fail "$folder is left after removal"
    done
    echo "removed: nothing of it is left"
fi

step "the Windows zip, unpacked"
unzip -q "$zip" -d "$work/zip"
folder=$work/zip/nitrate-$version-windows-x86
[ "$(cd "$folder" && ls | tr '\n' ' ')" = "LICENSE.txt README.txt SHA256SUMS THIRD-PARTY.txt docs nitrate-speck-sheet.png nitrate-tuner.html nitrate-webgl nitrate.dll webgl-example.html " ] ||
    fail "the zip holds $(cd "$folder" && ls | tr '\n' ' ')"
docs_hold "$folder/docs" "the zip's docs"
points_to "$folder/README.txt" "$folder/docs" 'docs\\'
points_to "$folder/nitrate-webgl/nitrate-webgl.js" "$folder/docs" 'docs\\'
# The speck sheet is the built-in one: the tool given it as its sheet makes
# the frames it makes with its own.
tool=$PWD/build/native/tools/nitrate
"$tool" preview --look old --specks 800 --frames 4 --no-webp --no-sheet --out "$work/built-in-sheet" >/dev/null 2>&1
"$tool" preview --look old --specks 800 --frames 4 --no-webp --no-sheet --out "$work/shipped-sheet" \
    --speck-sheet "$folder/nitrate-speck-sheet.png" --cells 8 >/dev/null 2>&1
diff -r "$work/built-in-sheet" "$work/shipped-sheet" >/dev/null ||
    fail "the tool's frames with nitrate-speck-sheet.png are not its frames with the built-in sheet"
(cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "the zip's SHA256SUMS"
for text in LICENSE.txt README.txt THIRD-PARTY.txt; do
    [ "$(grep -c $'\r$' "$folder/$text")" -eq "$(wc -l <"$folder/$text")" ] || fail "$text has lines without CRLF"
done
title=$(head -n 1 "$folder/README.txt" | tr -d '\r') underline=$(sed -n 2p "$folder/README.txt" | tr -d '\r')
[ "${#underline}" -eq "${#title}" ] || fail "README.txt's title is underlined with ${#underline} of ${#title} characters"
notices zip build/release-windows/linked-parts.tsv "$folder/THIRD-PARTY.txt"
# The check fails where a package has no notice: with a table that does not
# know wasi-libc, and with THIRD-PARTY.txt without wasi-libc's notices.
grep -v "^  'wasi-libc': { notice: " packaging/third-party.mjs >"$work/third-party-without-wasi-libc.mjs"
if node cmake/third-party-notices.mjs check zip build/release-windows/linked-parts.tsv "$folder/THIRD-PARTY.txt" \
    "$work/third-party-without-wasi-libc.mjs" 2>"$work/notices.log"; then
    fail "the notices check passes with a table that does not know wasi-libc"
fi
grep -q "takes code from wasi-libc" "$work/notices.log" || fail "the notices check does not name wasi-libc: $(cat "$work/notices.log")"
tr -d '\r' <"$folder/THIRD-PARTY.txt" | awk '/^wasi-libc \(/ { skip = 1 } /^LLVM.s runtime \(/ { skip = 0 } !skip' \
    >"$work/THIRD-PARTY-without-wasi-libc.txt"
if node cmake/third-party-notices.mjs check zip build/release-windows/linked-parts.tsv \
    "$work/THIRD-PARTY-without-wasi-libc.txt" 2>/dev/null; then
    fail "the notices check passes with THIRD-PARTY.txt without wasi-libc's notices"
fi
echo "the notices check fails without wasi-libc's notice, as it should"
if i686-w64-mingw32-objdump -h "$folder/nitrate.dll" | grep -q '\.debug'; then fail "the DLL has debug sections"; fi
i686-w64-mingw32-nm "$folder/nitrate.dll" 2>&1 | grep -qx '.*no symbols' || fail "the DLL has a symbol table"
echo "the zip: its sums, its texts in CRLF, the notices, the DLL stripped"
strings -el "$folder/nitrate.dll" | grep -x "$version" >/dev/null || fail "the DLL's version resource does not say $version"
cmake -DMODULE="$folder/nitrate.dll" -DNM=i686-w64-mingw32-nm -DOBJDUMP=i686-w64-mingw32-objdump -DWINDOWS=1 \
    -P tests/check_exports.cmake
(
    # Wine's server folder in the prefix's own TMPDIR, as tools/test-all.sh has it.
    export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR="$PWD/build/wine/tmp"
    mkdir -p "$TMPDIR"
    wineserver -k 2>/dev/null || true
    wineserver -p
    trap 'wineserver -k 2>/dev/null || true' EXIT
    wineboot -i >/dev/null 2>&1
    NITRATE_MODULE="$folder/nitrate.dll" ctest --preset windows -R 'Module|HostileHosts'
    cmake -DEMULATOR="$PWD/cmake/wine-run" -DRECORDER="$PWD/build/windows/tests/session_digest.exe" \
        -DMODULE="$folder/nitrate.dll" -DCHECKER="$PWD/build/native/tests/session_digest" \
        -DLISTING="$work/sessions.txt" -P tests/compare_sessions.cmake
)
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
