# Sourced by the tests that drive a program's window with xdotool under
# Xvfb: drive PROGRAM_NAME COMMAND... starts the program in the background
# and has it ended with the script; waitFor and click drive it.
# A failure leaves a picture of the screen where ImageMagick is there.
fail() {
    echo "FAILED: $*" >&2
    if command -v import >/dev/null; then import -window root "$PWD/failure.png" 2>/dev/null || true; fi
    exit 1
}

drive() {  # drive NAME COMMAND...: NAME for messages
    driven=$1
    shift
    "$@" &
    drivenPid=$!
    trap 'kill "$drivenPid" 2>/dev/null || true; sleep 1; kill -9 "$drivenPid" 2>/dev/null || true' EXIT
}

waitFor() {  # waitFor SECONDS WHAT COMMAND...: until COMMAND succeeds, while the program runs
    local seconds=$1 what=$2
    shift 2
    for _ in $(seq $((seconds * 2))); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        kill -0 "$drivenPid" 2>/dev/null || fail "$driven ended while waiting for $what"
        sleep 0.5
    done
    fail "no $what in ${seconds}s"
}

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }  # click X Y [SECONDS]
