#!/usr/bin/env bash
# Runs the built frei0r module in a real video host and compares its frames
# with "nitrate filter" on the same input.
#   frei0r_hosts.sh ffmpeg|melt|gstreamer TOOL MODULE_DIR WORK_DIR
set -euo pipefail
host=$1 tool=$2 modules=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work"
export FREI0R_PATH="$modules"  # replaces the default search list
export GST_REGISTRY="$work/gst-registry.bin"

fail() { echo "FAILED: $*" >&2; exit 1; }
same() { cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"; echo "ok: $3"; }

# Ten frames of a moving picture, as raw RGB, at a size and from a size.
clip() {  # clip WIDTH HEIGHT OUT
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=400x300:rate=25" -frames:v 10 \
        -vf "crop=$1:$2:t*40:t*20,format=rgb24" -f rawvideo -pix_fmt rgb24 "$3"
}

case "$host" in
ffmpeg)
    # A width that is a multiple of 16: ffmpeg hands frames over packed.
    clip 320 240 in.rgb
    "$tool" filter --size 320x240 --look old --seed 5 <in.rgb >tool.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x240 -i in.rgb \
        -vf "frei0r=filter_name=nitrate:filter_params=old|n|0.4|0.3125|0.25|0.3125|0.375||5" \
        -f rawvideo -pix_fmt rgb24 host.rgb
    same host.rgb tool.rgb "ffmpeg, 320x240, look and seed by position"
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
    ;;
melt)
    clip 320 240 in.rgb
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x240 -r 25 -i in.rgb -c:v ffv1 -pix_fmt bgr0 in.mkv
    cat >profile <<'PROFILE'
description=320x240 at 25 frames a second
frame_rate_num=25
frame_rate_den=1
width=320
height=240
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=4
display_aspect_den=3
colorspace=601
PROFILE
    # One thread and RGB throughout: frames in order, and losslessly.
    render() {  # render OUT_PATTERN FILTER_PROPERTIES...
        local out=$1
        shift
        melt -silent -profile profile in.mkv -filter frei0r.nitrate "$@" \
            -consumer "avformat:$out" vcodec=png pix_fmt=rgb24 real_time=-1 mlt_image_format=rgb >/dev/null 2>&1
    }
    frames() { ffmpeg -v error -y -i "$1" -f rawvideo -pix_fmt rgb24 "$2"; }
    render look-%03d.png look=old seed=5
    frames look-%03d.png host.rgb
    "$tool" filter --size 320x240 --look old --seed 5 <in.rgb >tool.rgb
    same host.rgb tool.rgb "melt, look and seed by name"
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
        ! frei0r-filter-nitrate look=old seed=5 ! videoconvert ! video/x-raw,format=RGB ! filesink location=host.rgb
    same host.rgb tool.rgb "GStreamer, properties"
    ;;
*)
    fail "unknown host $host"
    ;;
esac
