#!/usr/bin/env bash
# The dialog as a screen reader meets it: LumoUpdate100 on a private Xvfb display, with a
# private D-Bus session and its own accessibility bus and registry, is read and driven through
# AT-SPI (tests/gui/atspi_dialog.py): the named logo, "&Go!", the status that counts the wait
# for a unit that hangs in the middle of the splash screen, the named progress bar in percent
# that holds the keyboard focus, the chunk-failure box with its cause and next step, the
# incomplete-update note, and the no-connection box once the unit has gone.
#
#   bash tests/gui/atspi-dialog-check.sh [BUILD]      # BUILD: a built build folder (build/default)
#
# Builds nothing: BUILD must hold LumoUpdate100 and display-unit-sim. Every wait is bounded; on
# failure it prints what it saw and exits 1.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/default}")
# The system's Python, which has the Debian package's pyatspi (another python3 on PATH may not).
python=/usr/bin/python3

if [ -z "${LUMO_ATSPI_INSIDE:-}" ]; then
    echo "== the dialog through the accessibility bus (AT-SPI) on an X server of its own"
    for program in xvfb-run Xvfb dbus-run-session "$python" /usr/libexec/at-spi-bus-launcher; do
        command -v "$program" >/dev/null || {
            echo "atspi-dialog-check: $program is missing (bash scripts/bootstrap.sh installs it)" >&2
            exit 1
        }
    done
    "$python" -c 'import pyatspi' 2>/dev/null || {
        echo "atspi-dialog-check: python3-pyatspi is missing (bash scripts/bootstrap.sh)" >&2
        exit 1
    }
    # A display number that differs from run to run, and a session bus of this run's own, on
    # which the accessibility bus is started on demand.
    LUMO_ATSPI_INSIDE=1 exec xvfb-run -a -n $((100 + $$ % 800)) \
        -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
        dbus-run-session -- bash "$0" "$build"
fi

for file in app/LumoUpdate100 sim/display-unit-sim; do
    if [ ! -x "$build/$file" ]; then
        echo "atspi-dialog-check: $build/$file is not built" >&2
        exit 1
    fi
done

source scripts/unit-sim.sh
work=$(mktemp -d)
app_pid=""
bus_pid=""
cleanup() {
    for pid in "$app_pid" "$sim_pid" "$bus_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_DOCUMENTS_DIR
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export LUMO_SIM_DIR="$work/units"
mkdir -m 700 "$LUMO_SIM_DIR"
export QT_QPA_PLATFORM=xcb
# The toolkit offers its tree on the accessibility bus whether or not a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0

# The accessibility bus and its registry, on this session bus only.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.out" 2>&1 &
bus_pid=$!

# Packet 300 is a chunk in the middle of the splash screen: from there the unit answers nothing.
start_unit_sim "$build" "$work" --hang-at 300 || {
    echo "atspi-dialog-check: the simulated unit did not get ready" >&2
    exit 1
}

"$build/app/LumoUpdate100" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

if ! timeout 120 "$python" tests/gui/atspi_dialog.py "$sim_pid"; then
    for file in app.out app.err sim.err bus.out; do
        if [ -s "$work/$file" ]; then
            echo "-- $file:" >&2
            tail -n 20 "$work/$file" >&2
        fi
    done
    exit 1
fi
sim_pid="" # ended by the check
