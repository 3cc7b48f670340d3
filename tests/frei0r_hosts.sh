#!/usr/bin/env bash
# Runs the built frei0r module in a real video host and compares its frames
# with "nitrate filter" on the same input.
#   frei0r_hosts.sh ffmpeg|melt|gstreamer TOOL MODULE_DIR WORK_DIR
set -euo pipefail
host=$1 tool=$2 modules=$3 work=$4
support=$(cd "$(dirname "$0")/support" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export FREI0R_PATH="$modules"  # replaces the default search list
export GST_REGISTRY="$work/gst-registry.bin"

fail() { echo "FAILED: $*" >&2; exit 1; }
# The clips run at 25 frames a second: a film rate of 25 (of 120) makes each
# update a new frame, as "nitrate filter" makes them.
rate25=0.20833333333333334
same() { cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"; echo "ok: $3"; }

# Ten frames of a moving picture, as raw RGB, at a size and from a size.
clip() {  # clip WIDTH HEIGHT OUT
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=400x300:rate=25" -frames:v 10 \
        -vf "crop=$1:$2:t*40:t*20,format=rgb24" -f rawvideo -pix_fmt rgb24 "$3"
}

case "$host" in
ffmpeg)
    # ffmpeg passes its times in milliseconds: every update advances (y).
    # A width that is a multiple of 16: ffmpeg hands frames over packed.
    clip 320 240 in.rgb
    "$tool" filter --size 320x240 --look old --seed 5 <in.rgb >tool.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x240 -i in.rgb \
        -vf "frei0r=filter_name=nitrate:filter_params=old|y|0.4|0.3125|0.25|0.3125|0.375||5" \
        -f rawvideo -pix_fmt rgb24 host.rgb
    same host.rgb tool.rgb "ffmpeg, 320x240, look and seed by position"
    # With the time unit in milliseconds, ffmpeg's times address film frames:
    # at 24 a second, video frames 0 and 1 at 25 a second show film frame 0,
    # and video frame k after them film frame k - 1. On a still picture the
    # film frames are the tool's frames.
    ffmpeg -v error -y -f lavfi -i "color=c=0x806040:size=320x240:rate=25,format=rgb24" -frames:v 10 \
        -f rawvideo -pix_fmt rgb24 still.rgb
    head -c $((9 * 320 * 240 * 3)) still.rgb | "$tool" filter --size 320x240 --look old --seed 5 >tool-still.rgb
    { head -c $((320 * 240 * 3)) tool-still.rgb && cat tool-still.rgb; } >tool-held.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x240 -r 25 -i still.rgb \
        -vf "frei0r=filter_name=nitrate:filter_params=old|n|0.4|0.3125|0.25|0.3125|0.375||5|auto||0.5|0.2|0xA3865F|milliseconds" \
        -f rawvideo -pix_fmt rgb24 held.rgb
    same held.rgb tool-held.rgb "ffmpeg, times in milliseconds hold film frames"
    # Another width: padded to a multiple of 16 before and cropped after, and
    # every update advances, as ffmpeg then passes no usable time.
    clip 322 241 in322.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 322x241 -i in322.rgb -vf pad=336:241 \
        -f rawvideo -pix_fmt rgb24 padded.rgb
    "$tool" filter --size 336x241 --look classic <padded.rgb |
        ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 336x241 -i - -vf crop=322:241:0:0 \
            -f rawvideo -pix_fmt rgb24 tool322.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 322x241 -i in322.rgb \
        -vf "pad=336:241,frei0r=filter_name=nitrate:filter_params=classic|y,crop=322:241:0:0" \
        -f rawvideo -pix_fmt rgb24 host322.rgb
    same host322.rgb tool322.rgb "ffmpeg, 322x241 padded and cropped"
    # Padding smeared from the picture's last column, not black, keeps the
    # weave from pulling darkness into the last columns: on a flat grey of
    # 100, weave and grain only, they stay about 100.
    ffmpeg -v error -y -f lavfi -i "color=c=0x646464:size=322x241:rate=25,format=rgb24" -frames:v 10 \
        -f rawvideo -pix_fmt rgb24 grey.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 322x241 -i grey.rgb \
        -vf "pad=336:241,fillborders=right=14:mode=smear,frei0r=filter_name=nitrate:filter_params=classic|y|0.3|0.125|0.125|0|0||1|1|none|0,crop=322:241:0:0" \
        -f rawvideo -pix_fmt rgb24 smeared.rgb
    for frame in 0 4 9; do
        # The middle row's last eight pixels.
        for value in $(od -An -tu1 -v -j $((frame * 322 * 241 * 3 + 120 * 322 * 3 + 314 * 3)) -N 24 smeared.rgb); do
            [ "$value" -ge 96 ] && [ "$value" -le 104 ] || fail "ffmpeg, smeared padding: frame $frame has $value at the edge"
        done
    done
    echo "ok: ffmpeg, padding smeared with fillborders keeps the last columns"
    ;;
melt)
    clip 320 240 in.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x240 -r 25 -i in.rgb -c:v ffv1 -pix_fmt bgr0 in.mkv
    for rate in 25 50; do
        "$support/melt-profile" $rate >profile$rate
    done
    cp profile25 profile
    # One thread and RGB throughout: frames in order, and losslessly.
    render() {  # render OUT_PATTERN FILTER_PROPERTIES...
        local out=$1
        shift
        # shellcheck disable=SC2059
        "$support/melt-render" "$(printf "$out" 1)" -silent -profile profile in.mkv -filter frei0r.nitrate "film rate=$rate25" "$@" \
            -consumer "avformat:$out" vcodec=png pix_fmt=rgb24 real_time=-1 mlt_image_format=rgb || fail "melt, $out"
    }
    frames() { ffmpeg -v error -y -i "$1" -f rawvideo -pix_fmt rgb24 "$2"; }
    render look-%03d.png look=old seed=5
    frames look-%03d.png host.rgb
    "$tool" filter --size 320x240 --look old --seed 5 <in.rgb >tool.rgb
    same host.rgb tool.rgb "melt, look and seed by name"
    # Refused texts beside the look change nothing else.
    render refused-%03d.png look=old seed=0 scale=2x tone=purple set=hello
    frames refused-%03d.png refused.rgb
    "$tool" filter --size 320x240 --look old <in.rgb >tool-old.rgb
    same refused.rgb tool-old.rgb "melt, the old look beside refused texts"
    render weave-%03d.png weave=0.7 tone=none
    frames weave-%03d.png weave.rgb
    "$tool" filter --size 320x240 --set s,7,2,1,100,150,5 --tone none --vignette 0.35 <in.rgb >tool-weave.rgb
    same weave.rgb tool-weave.rgb "melt, a value by name"
    # A value given at exactly the default look's stays given: weave 3
    # under the old look, as a plain value and as a keyframe.
    render given-%03d.png look=old weave=0.3
    frames given-%03d.png given.rgb
    "$tool" filter --size 320x240 --look old --weave 3 <in.rgb >tool-given.rgb
    same given.rgb tool-given.rgb "melt, the old look with the classic look's weave"
    render given-keys-%03d.png look=old "weave=0=0.3;9=0.3"
    frames given-keys-%03d.png given-keys.rgb
    same given-keys.rgb tool-given.rgb "melt, the same weave keyframed"
    # Film frames by time, at the default 24 a second: the same frames in
    # parallel rendering (an instance a thread, each seeing every third
    # frame), in a zone rendered alone and in a render at another rate.
    byTime() {  # byTime FOLDER REAL_TIME [profile=P] [consumer:NAME=VALUE...] [filter:NAME=VALUE...]
        local folder=$1 mode=$2 profile=profile25 consumer=() filter=()
        shift 2
        for setting in "$@"; do
            case "$setting" in
            profile=*) profile=${setting#profile=} ;;
            consumer:*) consumer+=("${setting#consumer:}") ;;
            filter:*) filter+=("${setting#filter:}") ;;
            esac
        done
        rm -rf "$folder" && mkdir "$folder"
        "$support/melt-render" "$folder/001.png" -silent -profile "$profile" in.mkv -filter frei0r.nitrate look=old "${filter[@]}" \
            -consumer "avformat:$folder/%03d.png" vcodec=png pix_fmt=rgb24 real_time="$mode" mlt_image_format=rgb \
            "${consumer[@]}" || fail "melt in $folder"
    }
    sameFrames() {  # sameFrames FOLDER_A FIRST_A FOLDER_B FIRST_B COUNT WHAT
        for ((i = 0; i < $5; ++i)); do
            cmp -s "$(printf '%s/%03d.png' "$1" $(($2 + i)))" "$(printf '%s/%03d.png' "$3" $(($4 + i)))" ||
                fail "$6: frame $i differs"
        done
        echo "ok: $6"
    }
    byTime serial -1
    [ "$(ls serial | wc -l)" -eq 10 ] || fail "melt by time: not 10 frames"
    byTime parallel2 -2
    sameFrames serial 1 parallel2 1 10 "melt, real_time=-2 as -1"
    byTime parallel3 -3
    sameFrames serial 1 parallel3 1 10 "melt, real_time=-3 as -1"
    byTime zone -1 consumer:in=5 consumer:out=9
    sameFrames serial 6 zone 1 5 "melt, a zone rendered alone as in the whole render"
    byTime fifty -1 profile=profile50
    for ((j = 0; j < 10; ++j)); do
        sameFrames serial $((j + 1)) fifty $((2 * j + 1)) 1 "melt at 50 frames a second, $j/25 s in, as at 25"
    done
    # On a still picture at 50 frames a second, video frames 0 to 2 all
    # show film frame 0 (0.04 s x 24 is 0.96), and frame 3 film frame 1.
    rm -rf still && mkdir still
    "$support/melt-render" still/001.png -silent -profile profile50 "color:#806040" out=5 -filter frei0r.nitrate look=old \
        -consumer "avformat:still/%03d.png" vcodec=png pix_fmt=rgb24 real_time=-1 mlt_image_format=rgb ||
        fail "melt, a still picture"
    sameFrames still 1 still 2 2 "melt at 50 frames a second, a film frame held over video frames"
    cmp -s still/003.png still/004.png && fail "melt, the next film frame is held too"
    # Slice threads call one instance from several threads at once, each
    # with a band of the frame: the calls take turns, every band is a screen
    # of its own, and two renders agree.
    byTime slices -3 filter:threads=0
    byTime slicesAgain -3 filter:threads=0
    sameFrames slices 1 slicesAgain 1 10 "melt with slice threads, twice the same"
    # Keyframed values give the same frames however melt renders them: each
    # frame is the one a render of its values from the start gives.
    keys=("filter:weave=0=0.1;9=0.9" "filter:grain=0=0;9=1" "filter:scratches=0=0.1;9=1" "filter:specks=0=1;9=0"
        "filter:vignette=0=0;9=1")
    byTime keyed -1 "${keys[@]}"
    for mode in -2 -3 -4; do
        byTime "keyed$mode" "$mode" "${keys[@]}"
        sameFrames keyed 1 "keyed$mode" 1 10 "melt, keyframed, real_time=$mode as -1"
    done
    byTime keyedZone -1 consumer:in=5 consumer:out=9 "${keys[@]}"
    sameFrames keyed 6 keyedZone 1 5 "melt, keyframed, a zone rendered alone as in the whole render"
    # A keyframed film rate: each frame is the one the rate at its time
    # shows, so every render mode and a zone give the same bytes, twice.
    # Held at 24 a second up to frame 4, then 60, then down to 12.
    rateKeys="filter:film rate=0|=0.2;5=0.5;9=0.1"
    byTime rateKeyed -1 "$rateKeys"
    sameFrames serial 1 rateKeyed 1 5 "melt, a keyed film rate: 24 a second to its second key"
    cmp -s rateKeyed/007.png serial/007.png && fail "melt, a keyed film rate changes nothing"
    for mode in -1 -2 -3 -4; do
        for run in 1 2; do
            byTime "rateKeyed$mode-$run" "$mode" "$rateKeys"
            sameFrames rateKeyed 1 "rateKeyed$mode-$run" 1 10 "melt, a keyed film rate, real_time=$mode, run $run"
        done
    done
    for run in 1 2; do
        byTime "rateKeyedZone$run" -3 consumer:in=3 consumer:out=8 "$rateKeys"
        sameFrames rateKeyed 4 "rateKeyedZone$run" 1 6 "melt, a keyed film rate, a zone alone, run $run"
    done
    # The project's rate as a panel saves it, 0.208333 of 120: a new film
    # frame on every video frame, as the tool makes them.
    render rounded-%03d.png look=old seed=5 "film rate=0.208333"
    frames rounded-%03d.png rounded.rgb
    same rounded.rgb tool.rgb "melt, the film rate 0.208333 at 25 frames a second"
    # At 29.97 frames a second, the rate a panel writes, 0.24975 of 120, on a
    # still picture: every video frame a new film frame, none repeated.
    sed -e 's|^description=.*|description=320x240 at 29.97 frames a second|' -e 's|^frame_rate_num=.*|frame_rate_num=30000|' \
        -e 's|^frame_rate_den=.*|frame_rate_den=1001|' profile25 >profile2997
    rm -rf ntsc && mkdir ntsc
    "$support/melt-render" ntsc/001.png -silent -profile profile2997 "color:#806040" out=59 -filter frei0r.nitrate \
        look=old "film rate=0.24975" -consumer "avformat:ntsc/%03d.png" vcodec=png pix_fmt=rgb24 real_time=-1 \
        mlt_image_format=rgb || fail "melt at 29.97 frames a second"
    [ "$(ls ntsc | wc -l)" -eq 60 ] || fail "melt at 29.97 frames a second: not 60 frames"
    for ((i = 1; i < 60; ++i)); do
        cmp -s "$(printf 'ntsc/%03d.png' $i)" "$(printf 'ntsc/%03d.png' $((i + 1)))" &&
            fail "melt at 29.97 frames a second, film rate 0.24975: frame $i repeated"
    done
    echo "ok: melt at 29.97 frames a second, film rate 0.24975: a new film frame on every video frame"
    # An editor's live preview, edited on the way, then gives the export's frames.
    for edit in "film rate=0.5" "time unit=milliseconds" "weave=0.9"; do
        "$support/mlt-live-edit" profile25 in.mkv 10 "${edit%%=*}" "${edit#*=}" look=old 2>live.err ||
            { cat live.err >&2; fail "melt's live preview, $edit"; }
    done
    # A project as Kdenlive saves one: every parameter set, keys by time.
    cat >project.mlt <<'PROJECT'
<?xml version="1.0" encoding="utf-8"?>
<mlt LC_NUMERIC="C" producer="main">
 <profile description="320x240 at 25" width="320" height="240" progressive="1" sample_aspect_num="1"
  sample_aspect_den="1" display_aspect_num="4" display_aspect_den="3" frame_rate_num="25" frame_rate_den="1"
  colorspace="601"/>
 <producer id="clip" in="0" out="9">
  <property name="resource">in.mkv</property>
  <property name="mlt_service">avformat</property>
 </producer>
 <playlist id="track">
  <entry producer="clip" in="0" out="9">
   <filter id="old film">
    <property name="mlt_service">frei0r.nitrate</property>
    <property name="kdenlive_id">frei0r.nitrate</property>
    <property name="look">old</property>
    <property name="advance on every update">0</property>
    <property name="weave">00:00:00.000=0.1;00:00:00.360=0.8</property>
    <property name="grain">00:00:00.000=0.125;00:00:00.200=0.5;00:00:00.360=0.25</property>
    <property name="flicker">0.25</property>
    <property name="scratches">00:00:00.000=0.125;00:00:00.360=0.75</property>
    <property name="specks">00:00:00.000=0.5;00:00:00.360=0.05</property>
    <property name="vignette">00:00:00.000=0;00:00:00.360=0.8</property>
    <property name="tone"></property>
    <property name="tone colour">#a3865f</property>
    <property name="film rate">0.2</property>
    <property name="seed">7</property>
    <property name="set"></property>
    <property name="scale">auto</property>
   </filter>
  </entry>
 </playlist>
 <tractor id="main">
  <track producer="track"/>
 </tractor>
</mlt>
PROJECT
    project() {  # project FOLDER REAL_TIME [consumer:NAME=VALUE...]
        local folder=$1 mode=$2 consumer=()
        shift 2
        for setting in "$@"; do consumer+=("${setting#consumer:}"); done
        rm -rf "$folder" && mkdir "$folder"
        "$support/melt-render" "$folder/001.png" -silent project.mlt -consumer "avformat:$folder/%03d.png" vcodec=png \
            pix_fmt=rgb24 real_time="$mode" mlt_image_format=rgb "${consumer[@]}" || fail "melt, the project in $folder"
    }
    project projectSerial -1
    [ "$(ls projectSerial | wc -l)" -eq 10 ] || fail "melt, the project: not 10 frames"
    cmp -s projectSerial/001.png projectSerial/010.png && fail "melt, the project: the first and last frames agree"
    project projectParallel -3
    sameFrames projectSerial 1 projectParallel 1 10 "melt, a Kdenlive project with keys, real_time=-3 as -1"
    project projectZone -2 consumer:in=4 consumer:out=9
    sameFrames projectSerial 5 projectZone 1 6 "melt, a Kdenlive project with keys, a zone in parallel as the whole"
    # The same project with every parameter at its default, as Kdenlive saves
    # a freshly added filter, a look picked and refused texts typed in: the
    # look's frames, as if the refused texts were not there.
    sed -e 's|<property name="look">old</property>|&<property name="time unit">seconds</property>|' \
        -e 's|"weave">[^<]*<|"weave">0.3<|' -e 's|"grain">[^<]*<|"grain">0.125<|' \
        -e 's|"flicker">[^<]*<|"flicker">0.125<|' -e 's|"scratches">[^<]*<|"scratches">0.125<|' \
        -e 's|"specks">[^<]*<|"specks">0.1875<|' -e 's|"vignette">[^<]*<|"vignette">0.35<|' \
        -e "s|\"film rate\">[^<]*<|\"film rate\">$rate25<|" -e 's|"tone"></|"tone">purple</|' \
        -e 's|"seed">[^<]*<|"seed">0<|' -e 's|"set"></|"set">hello</|' -e 's|"scale">auto<|"scale">2x<|' \
        project.mlt >refused.mlt
    for changed in '"tone">purple' '"seed">0' '"set">hello' '"scale">2x' '"weave">0.3<' '"time unit"'; do
        grep -q "$changed" refused.mlt || fail "melt, the refused project lacks $changed"
    done
    rm -rf projectRefused && mkdir projectRefused
    "$support/melt-render" projectRefused/001.png -silent refused.mlt -consumer "avformat:projectRefused/%03d.png" \
        vcodec=png pix_fmt=rgb24 real_time=-1 mlt_image_format=rgb || fail "melt, the refused project"
    frames projectRefused/%03d.png project-refused.rgb
    same project-refused.rgb tool-old.rgb "melt, a Kdenlive project with defaults and refused texts beside the look"
    # A keyframed value starts as its first key and then changes the frames.
    render keys-%03d.png "weave=0=0.1;9=0.9"
    render first-%03d.png weave=0.1
    [ "$(ls keys-*.png | wc -l)" -eq 10 ] || fail "melt, keyframed: not 10 frames"
    same keys-001.png first-001.png "melt, keyframed: the first frame"
    cmp -s keys-010.png first-010.png && fail "melt, keyframed: the keys changed nothing"
    echo "ok: melt, keyframed: later frames follow the keys"
    ;;
gstreamer)
    clip 320 240 in.rgb
    "$tool" filter --size 320x240 --look old --seed 5 <in.rgb >tool.rgb
    gst-launch-1.0 -q filesrc location=in.rgb blocksize=230400 \
        ! rawvideoparse width=320 height=240 format=rgb framerate=25/1 ! videoconvert ! video/x-raw,format=RGBA \
        ! frei0r-filter-nitrate look=old seed=5 film-rate=$rate25 ! videoconvert ! video/x-raw,format=RGB ! filesink location=host.rgb
    same host.rgb tool.rgb "GStreamer, properties"
    # A refused text beside the look changes nothing else: the look's frames.
    "$tool" filter --size 320x240 --look old <in.rgb >old.rgb
    for refused in seed=0 seed=1630217319 scale=abc scale=2x scale=1,5 tone=purple set=hello; do
        gst-launch-1.0 -q filesrc location=in.rgb blocksize=230400 \
            ! rawvideoparse width=320 height=240 format=rgb framerate=25/1 ! videoconvert ! video/x-raw,format=RGBA \
            ! frei0r-filter-nitrate look=old "$refused" film-rate=$rate25 ! videoconvert ! video/x-raw,format=RGB \
            ! filesink location=refused.rgb
        same refused.rgb old.rgb "GStreamer, look=old $refused"
    done
    ;;
*)
    fail "unknown host $host"
    ;;
esac
