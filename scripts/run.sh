#!/usr/bin/env bash
# The main job: an update of the simulated display unit.
#
# Builds the updater, starts display-unit-sim (one simulated unit in a private socket folder,
# recording what it receives), runs the update against it and then checks that every payload
# landed at its address with exactly its expanded bytes. With a display (DISPLAY or
# WAYLAND_DISPLAY set) and the dialog built, the dialog runs the update; otherwise the console
# front end lumo-update does. It then checks that the pictures the unit shows (splash.png and
# the screens of the dump) are the pixels it received and that its software image checks.
# Arguments are passed on to lumo-update (e.g. --yes).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset default >/dev/null
targets=(lumo-update display-unit-sim payload-pack payload-picture lumo_payload_containers)
# The dialog, where Qt 6 is there to build it.
if cmake --build --preset default --target help | grep '^LumoUpdate100:' >/dev/null; then
    targets+=(LumoUpdate100)
fi
cmake --build --preset default --target "${targets[@]}"

build=build/default
source scripts/unit-sim.sh
unit_sim_work

export LUMO_SIM_DIR="$work/units"
dump="$work/dump"
mkdir -m 700 "$LUMO_SIM_DIR"

start_unit_sim "$build" "$work" --dump "$dump" || exit 1
echo "== simulated display unit: $(sed 's/^ready: //' "$work/sim.out")"

echo "== units present"
"$build/cli/lumo-update" --list

echo "== update"
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/app/LumoUpdate100" ]; then
    "$build/app/LumoUpdate100" || status=$?
else
    "$build/cli/lumo-update" "$@" | tee "$work/update.out" || status=${PIPESTATUS[0]}
fi

# Stopping the unit makes it write what it received.
kill -INT "$sim_pid"
wait "$sim_pid" || true
sim_pid=""

check=0
bash scripts/check-dump.sh "$build" "$dump" "$work" || check=1

log=$(sed -n 's/^Log: //p' "$work/update.out" 2>/dev/null || true)
if [ -n "$log" ] && [ -f "$log" ]; then
    echo "== the last lines of $log"
    tail -n 12 "$log"
fi

if [ "$status" -ne 0 ]; then
    echo "the update ended with result code $status" >&2
    exit "$status"
fi
exit "$check"
