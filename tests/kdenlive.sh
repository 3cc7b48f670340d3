#!/usr/bin/env bash
# Uses the filter in Debian's Kdenlive as a user does, under Xvfb with Mesa's
# software GL: the effect is in Kdenlive's list, added to a clip on the
# timeline it starts at the classic look's values, the project Kdenlive
# saves renders in melt to the frames of "melt -filter frei0r.nitrate
# look=classic", and a weave keyframe set in the effect's panel renders as
# the same keyframe through melt.
#   kdenlive.sh MODULE_DIR DESCRIPTION WORK_DIR
# MODULE_DIR holds nitrate.so; DESCRIPTION is frei0r_nitrate.xml (the word
# "installed" for the one the package put where Kdenlive looks).
# The window is driven with xdotool at the places a fresh Kdenlive at
# 1280x800 puts its controls; every wait is bounded.
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
support=$(dirname "$script")/support
fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "${1:-}" = --drive ]; then
    # Inside Xvfb and a D-Bus session of its own: start Kdenlive on the
    # clip, put it on the timeline, add the effect, save; then key the
    # weave to 9 at frame 40 and save again.
    work=$2
    cd "$work"
    source "$support/drive-window.sh"
    drive Kdenlive kdenlive -i "$work/clip.mkv" >kdenlive.log 2>&1
    waitFor 90 "clip in the project" grep -aq 'createClipFromFile' kdenlive.log
    sleep 4
    xdotool key Return      # a new profile for the clip: 320x240 at 25
    sleep 2
    click 150 110           # the clip in the project bin
    click 662 474 2         # insert it into the timeline
    click 181 680           # the clip on the timeline, selected
    click 186 433           # the Effects tab
    click 190 77            # its search field
    xdotool type --delay 50 nitrate
    sleep 1.5
    xdotool mousemove 112 117 click --repeat 2 --delay 100 1  # the one effect found: added to the clip
    waitFor 20 "effect's parameters set" grep -q 'SET EFFECT PARAM:  "time unit"' kdenlive.log
    sleep 2
    save() {  # save FILE: Ctrl+S, through the file dialog the first time
        local before
        before=$(stat -c %Y "$1" 2>/dev/null || echo none)
        xdotool key ctrl+s
        sleep 2
        if [ "$before" = none ]; then
            xdotool type --delay 20 "$1"
            xdotool key Return
        fi
        waitFor 20 "saved project" bash -c "[ -s '$1' ] && [ \"\$(stat -c %Y '$1')\" != '$before' ]"
    }
    save "$work/project.kdenlive"
    cp project.kdenlive fresh.kdenlive
    sleep 1  # a later save has a later time
    xdotool mousemove 1000 650 click 5 click 5 click 5 click 5  # the panel scrolled to its keyframes
    sleep 1
    xdotool mousemove 1150 642 click --repeat 3 --delay 80 1  # the keyframes' position
    xdotool key ctrl+a
    xdotool type "00:00:01:15"
    xdotool key Return
    sleep 1
    click 941 642           # a keyframe there
    click 1220 672          # the weave's slider at nine tenths: 9
    waitFor 10 "weave keyed" grep -q 'SET EFFECT PARAM:  "weave"  =  0=0.3;40=0.9' kdenlive.log
    save "$work/project.kdenlive"
    exit 0
fi

modules=$(cd "$1" && pwd) description=$2 work=$3
[ "$description" = installed ] || description=$(cd "$(dirname "$description")" && pwd)/$(basename "$description")
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export FREI0R_PATH="$modules"  # replaces the default search list
# Kdenlive, Qt and the sound client keep their files in the test's own
# folder (Kdenlive's start-up lock in the temporary folder too, or another
# Kdenlive starting beside it asks whether it crashed); Kdenlive also reads
# effect descriptions from the user's data.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" LIBGL_ALWAYS_SOFTWARE=1
# A session from nothing: no settings, projects or log of an earlier one.
session() {
    rm -rf "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR" kdenlive.log project.kdenlive fresh.kdenlive
    mkdir -p "$HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"
    if [ "$description" != installed ]; then
        mkdir -p "$HOME/.local/share/kdenlive/effects"
        cp "$description" "$HOME/.local/share/kdenlive/effects/"
    fi
    timeout -k 10 150 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$script" --drive "$work"
}

ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 50 -c:v ffv1 clip.mkv
# Clicks at fixed places with fixed pauses can miss a window that a busy
# machine draws late: a session that could not be driven to its end gets one
# more try. What Kdenlive saved is checked only from a session that ended.
if ! session; then
    grep -av 'ALSA\|^$' kdenlive.log | tail -n 30 >&2 || true
    echo "Kdenlive could not be driven to save the project; once more, from nothing" >&2
    session || { grep -av 'ALSA\|^$' kdenlive.log | tail -n 30 >&2 || true; fail "Kdenlive could not be driven to save the project"; }
fi

log=kdenlive.log
if grep -a 'Unknown type' "$log"; then fail "Kdenlive does not know a type in the description"; fi
# Every parameter the effect has was set from the description, at the
# classic look's values as the panel shows them (the filter's 0 to 1 times
# the slider's factor): weave 3, grain 2, flicker 1, scratches 100, specks
# 150, vignette 0.35 and 24 film frames a second.
property() { sed -n "s|.*<property name=\"$2\">\(.*\)</property>|\1|p" "$1"; }
[ "$(property fresh.kdenlive mlt_service | grep -c frei0r.nitrate)" -eq 1 ] || fail "the project has no nitrate filter"
while IFS='|' read -r name value shown; do
    grep -aq "SET EFFECT PARAM:  \"$name\"  =  $value\$" "$log" || fail "Kdenlive did not set $name to $value"
    saved=$(property fresh.kdenlive "$name")
    [ "${saved#00:00:00.000=}" = "$value" ] || fail "a new effect saves $name as $saved, not $value ($shown)"
done <<'VALUES'
look|classic|classic
weave|0=0.3|3
grain|0=0.125|2
flicker|0=0.125|1
scratches|0=0.125|100
specks|0=0.1875|150
vignette|0=0.35|0.35
film rate|0.2|24
VALUES
echo "ok: Kdenlive lists the effect, knows every parameter's type, and a new one starts at the classic look's values"

render() { "$support/melt-frames" "$@" || fail "melt, $1"; }  # render OUT_FOLDER MELT_ARGUMENTS...
sameFrames() {  # sameFrames FOLDER_A FOLDER_B WHAT
    [ "$(ls "$1" | wc -l)" -eq "$(ls "$2" | wc -l)" ] || fail "$3: $(ls "$1" | wc -l) frames, not $(ls "$2" | wc -l)"
    for frame in "$1"/*.png; do cmp -s "$frame" "$2/${frame#"$1"/}" || fail "$3: $frame differs"; done
    echo "ok: $3"
}
"$support/melt-profile" 25 >profile
# The clip's last frame on the timeline, from the entry that holds the
# filter; the project goes on with Kdenlive's black track.
last=$(awk -F'"' '/<entry / { out = $6 } /frei0r.nitrate/ { print out; exit }' fresh.kdenlive |
       awk -F'[:.]' '{ printf "%d", (($1 * 60 + $2) * 60 + $3) * 25 + $4 / 40 }')
[ "${last:-0}" -ge 45 ] || fail "the clip ends at frame ${last:-none} of the project"
render fresh fresh.kdenlive out="$last"
render classic -profile profile clip.mkv out="$last" -filter frei0r.nitrate look=classic
sameFrames fresh classic "the project Kdenlive saved renders as melt -filter frei0r.nitrate look=classic"
weave=$(property project.kdenlive weave)
[[ "$weave" =~ ^00:00:00\.000=0\.3\;00:00:01\.600=0\.9$ ]] || fail "the weave keyed in the panel is saved as $weave"
render keyed project.kdenlive out="$last"
render direct -profile profile clip.mkv out="$last" -filter frei0r.nitrate look=classic "weave=$weave"
sameFrames keyed direct "the keyframe set in Kdenlive renders as melt -filter frei0r.nitrate weave=$weave"
cmp -s keyed/045.png fresh/045.png && fail "the weave's keyframe changes nothing"
cd / && rm -rf "$work"
