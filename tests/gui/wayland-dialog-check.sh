#!/usr/bin/env bash
# The dialog on a Wayland desktop: a headless Weston compositor is started with a runtime
# folder of its own, LumoUpdate100 is started on Qt's wayland platform with no X display at
# all, and the check follows the Wayland requests it makes (WAYLAND_DEBUG): it must make a
# toplevel window with the dialog's caption and draw into it, and stay up for a while without
# an error. Then it is ended (SIGTERM) and must be gone within a bounded time.
#
#   bash tests/gui/wayland-dialog-check.sh [BUILD]    # BUILD: a built build folder (build/default)
#
# Builds nothing: BUILD must hold LumoUpdate100 and lumo-update. Every wait is bounded; on
# failure it prints what it saw and exits 1.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/default}")

echo "== the dialog on a Wayland compositor of its own (headless Weston)"
command -v weston >/dev/null || {
    echo "wayland-dialog-check: weston is missing (bash scripts/bootstrap.sh installs it)" >&2
    exit 1
}
for file in app/LumoUpdate100 cli/lumo-update; do
    if [ ! -x "$build/$file" ]; then
        echo "wayland-dialog-check: $build/$file is not built" >&2
        exit 1
    fi
done

work=$(mktemp -d)
weston_pid=""
app_pid=""
cleanup() {
    for pid in "$app_pid" "$weston_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "wayland-dialog-check: FAILED: $*" >&2
    for file in weston.log app.out app.err; do
        if [ -s "$work/$file" ]; then
            echo "-- $file:" >&2
            tail -n 30 "$work/$file" >&2
        fi
    done
    exit 1
}

# A home and a runtime folder of its own; no X display, so that nothing can fall back to one.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_DOCUMENTS_DIR DISPLAY
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export LUMO_SIM_DIR="$work/units"
mkdir -m 700 "$LUMO_SIM_DIR"
socket=lumo-wayland-check

weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1280 \
    --height=1024 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || fail "weston ended at its start"
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston made no socket within 10 s"

# The caption: the line an update prints first (here with no unit to find, in a scratch home).
mkdir -p "$work/caption-home" && mkdir -m 700 "$work/caption-units"
caption=$(HOME="$work/caption-home" XDG_STATE_HOME="$work/caption-home" \
    LUMO_SIM_DIR="$work/caption-units" "$build/cli/lumo-update" </dev/null 2>/dev/null |
    head -n 1 || true)
WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    "$build/app/LumoUpdate100" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The toplevel window with the caption, then a buffer drawn into a surface.
title_request="xdg_toplevel@[0-9]+\\.set_title\\(\"$(printf '%s' "$caption" |
    sed 's/[][\.*^$(){}?+|]/\\&/g')\"\\)"
deadline=$((SECONDS + 30))
until grep -aEq "$title_request" "$work/app.err" 2>/dev/null &&
    grep -aEq 'wl_surface@[0-9]+\.attach\(wl_buffer@' "$work/app.err"; do
    kill -0 "$app_pid" 2>/dev/null || fail "the dialog ended before it was shown"
    [ "$SECONDS" -lt "$deadline" ] || fail "no window captioned '$caption' drawn within 30 s"
    sleep 0.2
done
echo "the dialog is up on the wayland platform: '$caption'"

# It stays up, and says nothing but the Wayland requests it makes.
sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "the dialog ended by itself"
if grep -avE '^\[ *[0-9]+\.[0-9]+\] ' "$work/app.err" | grep -aiq .; then
    fail "the dialog printed: $(grep -avE '^\[ *[0-9]+\.[0-9]+\] ' "$work/app.err" | head -n 5)"
fi
echo "the dialog stayed up without an error"

kill -TERM "$app_pid"
deadline=$((SECONDS + 15))
while kill -0 "$app_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the dialog did not end within 15 s of SIGTERM"
    sleep 0.1
done
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "wayland-dialog-check: passed"
