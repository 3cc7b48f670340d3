#!/usr/bin/env bash
# Starts Debian's Kdenlive as a user does (under Xvfb, in a D-Bus session of
# its own, with a fresh home) until it has made its list of effects, and
# prints what it said of the filter: "found" when it took the effect
# description of frei0r.nitrate with MLT's filter, "not available" when
# the description was there but MLT has no such filter. Kdenlive checks
# every description in its effects folder against MLT and logs those whose
# filter is missing, as "plugin not available".
#   kdenlive-lists.sh WORK_DIR
# The environment passes on as it is, so FREI0R_PATH can hide the module.
set -euo pipefail
work=$1
rm -rf "$work"
mkdir -p "$work/home/run" "$work/home/tmp"
chmod 0700 "$work/home/run"
# Kdenlive marks a start in progress with a lock file in the temporary
# folder and asks about it at its next start: a folder of its own.
HOME="$work/home" TMPDIR="$work/home/tmp" XDG_RUNTIME_DIR="$work/home/run" LIBGL_ALWAYS_SOFTWARE=1 \
    QT_LOGGING_RULES="*.debug=true;qt.*=false;kf.*=false" \
    xvfb-run -a dbus-run-session sh -c 'echo $$ >"$0"; exec kdenlive' "$work/pid" >"$work/kdenlive.log" 2>&1 &
session=$!
listed=""
for _ in $(seq 120); do
    if grep -q 'effect_list' "$work/kdenlive.log"; then listed=yes; break; fi
    kill -0 "$session" 2>/dev/null || break
    sleep 0.5
done
if [ -s "$work/pid" ]; then
    kdenlive=$(cat "$work/pid")
    kill "$kdenlive" 2>/dev/null || true
    for _ in $(seq 10); do kill -0 "$kdenlive" 2>/dev/null || break; sleep 0.5; done
    kill -9 "$kdenlive" 2>/dev/null || true
fi
wait "$session" 2>/dev/null || true
if [ -z "$listed" ]; then
    echo "no effect list"
elif ! grep -q 'plugin not available' "$work/kdenlive.log"; then
    echo "no check of the effects"  # every description found its filter: nothing shows Kdenlive checked
elif grep -q 'plugin not available: "frei0r.nitrate"' "$work/kdenlive.log"; then
    echo "not available"
else
    echo "found"
fi
