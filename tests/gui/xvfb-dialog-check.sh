#!/usr/bin/env bash
# The dialog under a real X server, driven as a person would: a simulated display unit is
# started, LumoUpdate100 is shown on a private Xvfb display, "&Go!" is pressed (Alt+G), the
# success box is confirmed (Return), and the program must end with status 0. Then the unit's
# dump must hold exactly the expanded payloads, and the update log the header, the
# identification line, the seven step lines and the success line.
#
# Then, under a window manager (openbox), the dialog is stopped in the middle of the splash step
# by kill -TERM, as a logout or a shutdown does: the log must end in the interrupted line and
# "Exiting", and the program must end non-zero. A session manager (xsmp-session-manager) then
# asks for a logout: in the middle of the splash step the dialog must refuse it, at rest accept
# it and end. Last, the X server is killed under the dialog in the middle of the splash step:
# the log must end the same way.
#
#   bash tests/gui/xvfb-dialog-check.sh [BUILD [ENDS]]  # BUILD: a built build folder (build/default)
#
# With ENDS, only the ends are checked: the logout at rest and in the middle of a write, then
# the X server's end in the middle of a write ENDS times over (what goes wrong at an exit may go
# wrong once in many runs).
#
# Builds nothing: BUILD must hold LumoUpdate100, lumo-update, display-unit-sim, payload-pack,
# payload-picture and the payload containers. Every wait is bounded; on failure it prints what
# it saw and exits 1.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/default}")
ends=${2:-}

# Everything below runs on a display of its own, whatever display the caller has.
if [ -z "${LUMO_XVFB_INSIDE:-}" ]; then
    echo "== the dialog on an X server of its own (Xvfb), driven by xdotool"
    for program in xvfb-run xdotool openbox Xvfb; do
        command -v "$program" >/dev/null || {
            echo "xvfb-dialog-check: $program is missing (bash scripts/bootstrap.sh installs it)" >&2
            exit 1
        }
    done
    # The first display number tried differs from run to run, so that checks started at the
    # same moment on one machine do not race for the same display. -noreset: an X server
    # resets when its last client leaves, and a client that connects during the reset is
    # turned away; the polls of xdotool below leave and come back all the time.
    LUMO_XVFB_INSIDE=1 exec xvfb-run -a -n $((100 + $$ % 800)) \
        -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$0" "$build" $ends
fi

for file in app/LumoUpdate100 cli/lumo-update sim/display-unit-sim tools/payload-pack \
    tools/payloads/payload-picture tests/app/xsmp-session-manager; do
    if [ ! -x "$build/$file" ]; then
        echo "xvfb-dialog-check: $build/$file is not built" >&2
        exit 1
    fi
done

source scripts/unit-sim.sh
work=$(mktemp -d)
app_pid=""
wm_pid=""
x_pid=""
sm_pid=""
cleanup() {
    for pid in "$app_pid" "$sim_pid" "$wm_pid" "$x_pid" "$sm_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

# What the check saw, for a failure.
fail() {
    echo "xvfb-dialog-check: FAILED: $*" >&2
    echo "-- windows on the display:" >&2
    for window in $(xdotool search --name '.*' 2>/dev/null); do
        echo "   $window '$(xdotool getwindowname "$window" 2>/dev/null)'" >&2
    done
    for file in app.out app.err sim.out sim.err x.err; do
        if [ -s "$work/$file" ]; then
            echo "-- $file:" >&2
            tail -n 20 "$work/$file" >&2
        fi
    done
    if [ -f "$HOME/TQUpdate.log" ]; then
        echo "-- the update log:" >&2
        cat "$HOME/TQUpdate.log" >&2
    fi
    exit 1
}

# Waits up to $1 seconds for the visible window whose whole title is $2 and prints its id.
# Gives up at once when the program has ended or an error box is up.
wait_window() {
    local pattern deadline window
    pattern="^$(printf '%s' "$2" | sed 's/[][\.*^$(){}?+|]/\\&/g')\$"
    deadline=$((SECONDS + $1))
    while [ "$SECONDS" -lt "$deadline" ]; do
        window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        if ! kill -0 "$app_pid" 2>/dev/null ||
            xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; then
            return 1
        fi
        sleep 0.2
    done
    return 1
}

# Waits up to $2 seconds for process $1 to end; false when it is still running.
wait_gone() {
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Runs the command every tenth of a second until it succeeds, for up to $1 seconds; false when
# it never did.
wait_until() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Focuses the window and types the keys into it.
press() {
    xdotool windowfocus --sync "$1" && xdotool key --clearmodifiers "$2"
}

# A home of its own, so that the log is this run's alone; the documents folder is the home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_DOCUMENTS_DIR
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export LUMO_SIM_DIR="$work/units"
mkdir -m 700 "$LUMO_SIM_DIR"
export QT_QPA_PLATFORM=xcb

# The caption and the log header carry the program's version; lumo-update prints the same
# caption line first when it updates (here with no unit to find, in a scratch home).
mkdir -p "$work/caption-home" "$work/caption-units"
chmod 700 "$work/caption-units"
caption=$(HOME="$work/caption-home" XDG_STATE_HOME="$work/caption-home" \
    LUMO_SIM_DIR="$work/caption-units" "$build/cli/lumo-update" </dev/null 2>/dev/null | head -n 1 || true)
version=${caption##*Version:  }
title=${caption% - Version:  *}

# Waits up to $3 seconds (10 when not given) for file $1 to hold a line matching $2.
wait_line() {
    wait_until "${3:-10}" grep -q "$2" "$1"
}

# Starts the simulated unit with the arguments and waits until it is ready.
start_unit() {
    start_unit_sim "$build" "$work" "$@" || fail "the simulated unit did not get ready"
}

# Starts the dialog and waits for its window, whose id it leaves in dialog (empty when none).
launch_dialog() {
    "$build/app/LumoUpdate100" >"$work/app.out" 2>"$work/app.err" &
    app_pid=$!
    dialog=$(wait_window 60 "$caption") || true
}

# Starts the dialog and fails without its window. A dialog that ended because it could not
# connect to a display that serves other clients is started once more, and says so: that is
# the X server's moment, not the dialog's fault.
start_dialog() {
    launch_dialog
    if [ -z "$dialog" ] && ! kill -0 "$app_pid" 2>/dev/null &&
        grep -q 'could not connect to display' "$work/app.err" &&
        xdotool getdisplaygeometry >/dev/null 2>&1; then
        wait "$app_pid" 2>/dev/null || true
        echo "the dialog could not connect to $DISPLAY at first; started again:"
        head -n 1 "$work/app.err"
        launch_dialog
    fi
    [ -n "$dialog" ] || fail "no window captioned '$caption'"
}

log="$HOME/TQUpdate.log"
unit="Vantor Plus Display"
stamp='^[A-Z][a-z]+ [0-9]{2}, [0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2} - '

if [ -z "$ends" ]; then
start_unit --version 0x07001100 --dump "$work/dump"
start_dialog
echo "the dialog is up: '$caption'"
press "$dialog" alt+g || fail "could not press Alt+G in the dialog"

box=$(wait_window 120 "$title") || true
[ -n "$box" ] || fail "no success box captioned '$title' after pressing Go!"
echo "the success box is up: '$title'"
press "$box" Return || fail "could not press Return in the success box"

# Releasing the unit takes two seconds; then the dialog and the program end.
wait_gone "$app_pid" 30 || fail "the program did not end within 30 s of the success box"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "the program ended with status 0"

# Stopping the unit makes it write what it received.
kill -INT "$sim_pid"
wait_gone "$sim_pid" 10 || fail "the simulated unit did not stop within 10 s"
wait "$sim_pid" || true
sim_pid=""
bash scripts/check-dump.sh "$build" "$work/dump" "$work" || fail "the unit's dump is not the update"

echo "== the update log"
[ -f "$log" ] || fail "no update log at $log; files under the home: $(find "$HOME" -type f)"
if grep -Evq "$stamp" "$log"; then
    fail "a log line without its time stamp: $(grep -Ev "$stamp" "$log" | head -n 1)"
fi
# The unit is the one the catalogue names for machine type 2, running 7.11 (as started above);
# the software step names the version the catalogue installs, 7.11.
sed -E "s/$stamp//" "$log" >"$work/log.txt"
cat >"$work/expected.txt" <<EOF
$title: Version: $version
USB found $unit(2), App. Ver. 7.11 
Sending Splash Screen Bitmap to $unit...
Sending System Font to $unit...
Sending Classic Orvo Font to $unit...
Sending Orvo 200 Screen to $unit...
Sending Orvo 400 Screen to $unit...
Sending Orvo 600 Screen to $unit...
Sending software version 7.11 to $unit...
Successfully updated the $unit.
EOF
if ! diff -u "$work/expected.txt" "$work/log.txt" >&2; then
    fail "the update log is not the one of a successful update"
fi
cat "$log"
fi

# Starts the unit again, leaving the pre-write of the splash step unanswered (the update waits
# there for its bound), starts the dialog on the display and presses "&Go!", and returns once
# the log shows the splash step.
start_mid_write() {
    rm -f "$log"
    start_unit --no-reply 2
    start_dialog
    press "$dialog" alt+g || fail "could not press Alt+G in the dialog"
    wait_line "$log" "Sending Splash Screen Bitmap to $unit" 30 || fail "the splash step did not start"
}

# Waits for the dialog to end and checks that it ended non-zero with the log ending in the
# interrupted line and "Exiting".
expect_interrupted_end() {
    wait_gone "$app_pid" 60 || fail "the program did not end within 60 s of $1"
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -ne 0 ] || fail "the program ended with status 0 after $1"
    case $status in
    134 | 135 | 136 | 139) fail "the program crashed (status $status) after $1" ;;
    esac
    sed -E "s/$stamp//" "$log" | tail -n 3 >"$work/end.txt"
    printf '%s\n' "The update was interrupted before it was complete." \
        "The display unit must be updated again." "Exiting" >"$work/expected-end.txt"
    diff -u "$work/expected-end.txt" "$work/end.txt" >&2 ||
        fail "the log does not end in the interrupted line and Exiting after $1"
    echo "after $1 the program ended with status $status and the log ends:"
    tail -n 3 "$log"
    kill "$sim_pid" && wait "$sim_pid" || true
    sim_pid=""
}

openbox >"$work/wm.out" 2>&1 &
wm_pid=$!
# The window manager is up once its own window is: only then may the dialog map its window.
wait_until 10 xdotool search --classname openbox || fail "the window manager did not start"
if [ -z "$ends" ]; then
    echo "== kill -TERM in the middle of a write, under a window manager"
    start_mid_write
    kill -TERM "$app_pid"
    expect_interrupted_end "kill -TERM"
fi

echo "== a logout: refused in the middle of a write, accepted at rest"
"$build/tests/app/xsmp-session-manager" >"$work/sm.out" 2>"$work/sm.err" &
sm_pid=$!
wait_line "$work/sm.out" '^SESSION_MANAGER=' || fail "the session manager did not start"
export "$(grep -m 1 '^SESSION_MANAGER=' "$work/sm.out")"
# Prints the session manager's answer number $1 ("refused" or "accepted") once it is there.
session_answer() {
    for _ in $(seq 150); do
        if [ "$(grep -cE '^(refused|accepted)$' "$work/sm.out")" -ge "$1" ]; then
            grep -E '^(refused|accepted)$' "$work/sm.out" | sed -n "$1p"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
start_mid_write
kill -USR1 "$sm_pid"
answer=$(session_answer 1) || fail "the dialog did not answer the logout"
[ "$answer" = refused ] || fail "the dialog let the session end in the middle of a write"
kill -0 "$app_pid" 2>/dev/null || fail "the dialog ended on a refused logout"
echo "the logout was refused in the middle of a write"
kill -TERM "$app_pid"
expect_interrupted_end "kill -TERM after the refused logout"
start_dialog
kill -USR1 "$sm_pid"
answer=$(session_answer 2) || fail "the dialog at rest did not answer the logout"
[ "$answer" = accepted ] || fail "the dialog at rest refused the logout"
wait_gone "$app_pid" 30 || fail "the dialog at rest did not end with the session"
app_pid=""
echo "the logout was accepted at rest and the dialog ended"
unset SESSION_MANAGER
kill "$sm_pid" && wait "$sm_pid" || true
sm_pid=""
kill "$wm_pid" && wait "$wm_pid" || true
wm_pid=""

for run in $(seq "${ends:-1}"); do
    echo "== the X server gone in the middle of a write (run $run of ${ends:-1})"
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/x.err" &
    x_pid=$!
    wait_until 10 test -s "$work/display" || fail "a second Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$work/display")"
    # The display is taken once a client is served on it.
    wait_until 10 xdotool getdisplaygeometry || fail "the second Xvfb at $DISPLAY serves no client"
    start_mid_write
    kill -KILL "$x_pid"
    wait "$x_pid" || true
    x_pid=""
    rm -f "/tmp/.X11-unix/X${DISPLAY#:}" "/tmp/.X${DISPLAY#:}-lock" # what a killed server leaves
    expect_interrupted_end "the X server's end"
done

echo "xvfb-dialog-check: passed"
