#!/usr/bin/env bash
# Remakes the pictures the README shows: the contact sheet of the built-in
# picture, and one photo at three sizes with the same look. Needs the built
# tool (tools/preview.sh builds it) and ffmpeg; the photo is any large one,
# given as the first argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
photo=${1:?usage: tools/docs-pictures.sh PHOTO}
nitrate="$root/build/native/tools/nitrate"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$nitrate" preview --frames 12 --out "$work/builtin" >/dev/null 2>&1
ffmpeg -v error -y -i "$work/builtin/contact-sheet.png" -q:v 3 "$root/docs/contact-sheet.jpg"

sheets=()
for size in 640x480 1920x1080 3840x2160; do
    w=${size%x*} h=${size#*x}
    ffmpeg -v error -y -i "$photo" -vf "scale=$w:$h:force_original_aspect_ratio=increase,crop=$w:$h" \
        "$work/photo-$size.png"
    "$nitrate" preview "$work/photo-$size.png" --look classic --frames 4 --out "$work/$size" >/dev/null 2>&1
    ffmpeg -v error -y -i "$work/$size/contact-sheet.png" -vf "scale=-1:420,pad=iw+16:ih+40:8:32:0x181818,drawtext=text='$size':x=10:y=8:fontcolor=0xdddddd:fontsize=20" \
        "$work/sheet-$size.png" 2>/dev/null ||
        ffmpeg -v error -y -i "$work/$size/contact-sheet.png" -vf "scale=-1:420,pad=iw+16:ih+16:8:8:0x181818" "$work/sheet-$size.png"
    sheets+=(-i "$work/sheet-$size.png")
done
ffmpeg -v error -y "${sheets[@]}" -filter_complex "[0][1][2]hstack=inputs=3" -q:v 3 "$root/docs/hd-comparison.jpg"
echo "docs/contact-sheet.jpg and docs/hd-comparison.jpg"
