#!/usr/bin/env bash
# Uses the filter in Debian's Shotcut as a user does, under Xvfb with Mesa's
# software GL: the filter is in Shotcut's list, its panel opens and sets the
# filter, a look picked in it puts the look's values on its sliders, weave
# keyframes set in it are saved in the project, and melt renders the project
# to the frames "melt -filter frei0r.nitrate" gives for the same settings.
#   shotcut.sh MODULE_DIR DESCRIPTION_DIR WORK_DIR
# MODULE_DIR holds nitrate.so; DESCRIPTION_DIR, meta.qml and ui.qml (the
# word "installed" for the ones the package put where Shotcut looks).
# The window is driven with xdotool at the places a fresh Shotcut at
# 1280x800 puts its controls; every wait is bounded.
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
support=$(dirname "$script")/support
fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "${1:-}" = --drive ]; then
    # Inside Xvfb: start Shotcut on the clip, add the filter, pick the old
    # look, key the weave to 7 at the clip's last frame and 2 at its first,
    # and save the project.
    shotcut=$2 work=$3
    cd "$work"
    source "$support/drive-window.sh"
    drive Shotcut "$shotcut" --noupgrade --appdata "$work/appdata" clip.mkv >shotcut.out 2>&1
    waitFor 60 "clip in Shotcut's player" grep -q 'onFrameDecoded' appdata/shotcut-log.txt
    sleep 2
    click 103 397          # the Filters tab
    click 21 368 2         # its + button: the list of filters, searching
    xdotool type --delay 50 nitrate
    sleep 1
    click 112 207 4        # the one filter found: its panel opens
    click 450 179          # the look list
    click 400 269          # "old"
    typeInto() {  # typeInto X Y TEXT: replaces the text of the field at X,Y
        xdotool mousemove "$1" "$2" click --repeat 2 1
        sleep 0.5
        xdotool key ctrl+a
        xdotool type "$3"
        xdotool key Return
        sleep 1.5
    }
    typeInto 494 240 7     # the weave's number (the player stands at the last frame)
    click 590 240          # the weave's keyframe button: a keyframe of 7 there
    typeInto 685 363 00:00:00:00  # the player's time: the first frame
    typeInto 494 240 2     # a keyframe of 2 there
    xdotool key ctrl+s     # Save: a file dialog
    sleep 2
    xdotool type --delay 20 "$work/project.mlt"
    xdotool key Return
    waitFor 20 "saved project" test -s project.mlt
    exit 0
fi

modules=$(cd "$1" && pwd) description=$2 work=$3
[ "$description" = installed ] || description=$(cd "$description" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export FREI0R_PATH="$modules"  # replaces the default search list
# Shotcut, Qt and its sound client keep their runtime files in the test's own
# folder, not in /tmp.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"

if [ "$description" = installed ]; then
    shotcut=$(command -v shotcut)
else
    # Shotcut reads its filters from share/shotcut/qml/filters beside its
    # own folder: a copy of the program in a tree of links to its files,
    # with the description under test among them.
    mkdir -p prefix/bin prefix/share/shotcut/qml/filters
    cp /usr/bin/shotcut prefix/bin/
    linkAllBut() {  # linkAllBut FOLDER NAME: links to FOLDER's entries but NAME
        local entry
        for entry in "/usr/$1"/*; do [ "${entry##*/}" = "$2" ] || ln -s "$entry" "prefix/$1/"; done
    }
    linkAllBut share/shotcut qml
    linkAllBut share/shotcut/qml filters
    linkAllBut share/shotcut/qml/filters nitrate
    ln -s "$description" prefix/share/shotcut/qml/filters/nitrate
    shotcut=$PWD/prefix/bin/shotcut
fi

ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 10 -c:v ffv1 clip.mkv
timeout -k 10 150 xvfb-run -a -s "-screen 0 1280x800x24" "$script" --drive "$shotcut" "$work" ||
    { tail -n 30 appdata/shotcut-log.txt >&2 || true; fail "Shotcut could not be driven to save the project"; }

log=appdata/shotcut-log.txt
grep -q 'added filter "Old Film (nitrate)"' "$log" || fail "the filter is not in Shotcut's list"
echo "ok: Shotcut lists the filter"
if grep -E 'nitrate/(meta|ui)\.qml' "$log" shotcut.out; then fail "QML errors in the filter's description"; fi
property() { sed -n "s|.*<property name=\"$1\">\(.*\)</property>|\1|p" project.mlt; }
[ "$(property mlt_service | grep -c frei0r.nitrate)" -eq 1 ] || fail "the project has no nitrate filter"
[ "$(property look)" = old ] || fail "the look picked in the panel is not saved: $(property look)"
weave=$(property weave)
[[ "$weave" =~ ^[0-9:.]+=0\.2\;[0-9:.]+=0\.7$ ]] || fail "the weave keyed in the panel is not saved: $weave"
[ "$(property seed)" = 1 ] || fail "the panel did not set the filter's other parameters"
[ "$(property "time unit")" = seconds ] || fail "the panel set the time unit to $(property "time unit")"
# The old look picked put its values on the sliders (grain 5 of 16, flicker
# 2 of 8, scratches 250 and specks 300 of 800, vignette 0.5), as the filter's
# 0 to 1.
while IFS='|' read -r name value; do
    [ "$(property "$name")" = "$value" ] || fail "after the old look was picked, $name holds $(property "$name"), not $value"
done <<'VALUES'
grain|0.3125
flicker|0.25
scratches|0.3125
specks|0.375
vignette|0.5
VALUES
echo "ok: the panel opens and sets the filter; a look picked shows its values; the project holds them and the keyframes ($weave)"

render() { "$support/melt-frames" "$@" || fail "melt, $1"; }  # render OUT_FOLDER MELT_ARGUMENTS...
render project project.mlt
"$support/melt-profile" 25 >profile
render direct -profile profile clip.mkv -filter frei0r.nitrate look=old "weave=$weave"
render unkeyed -profile profile clip.mkv -filter frei0r.nitrate look=old weave=0.7
render plain -profile profile clip.mkv
[ "$(ls project | wc -l)" -eq 10 ] || fail "the project rendered $(ls project | wc -l) frames, not 10"
for frame in project/*.png; do
    cmp -s "$frame" "direct/${frame#project/}" || fail "$frame differs from melt -filter frei0r.nitrate's"
done
cmp -s project/005.png plain/005.png && fail "the project's frames are not filtered"
cmp -s project/001.png unkeyed/001.png && fail "the weave's keyframes change nothing"
echo "ok: the project renders in melt as melt -filter frei0r.nitrate look=old weave=$weave"
cd / && rm -rf "$work"
