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
cmake --build --preset default --target lumo-update display-unit-sim payload-pack \
    payload-picture lumo_payload_containers

build=build/default
work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export LUMO_SIM_DIR="$work/units"
dump="$work/dump"
mkdir -m 700 "$LUMO_SIM_DIR"

"$build/sim/display-unit-sim" --dump "$dump" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^ready:' "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
grep -q '^ready:' "$work/sim.out" || { cat "$work/sim.err" >&2; exit 1; }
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

echo "== what the unit received"
cat "$dump/index.txt"
check=0
while read -r id address; do
    expected="$work/payload-$id.bin"
    "$build/tools/payload-pack" unpack "$build/res/payloads/payload-$id.lzc" "$expected"
    if cmp -s "$expected" "$dump/region-$address.bin"; then
        echo "payload $id at 0x$address: $(stat -c %s "$expected") bytes, identical"
    else
        echo "payload $id at 0x$address: DIFFERENT or missing" >&2
        check=1
    fi
done <scripts/payload-addresses.txt

# The pictures the unit wrote must be exactly the pixels it received, and its software image
# must carry a CRC that checks.
echo "== what the unit shows"
while read -r file address kind length; do
    options=()
    if [ "$kind" = splash ]; then
        options=(--splash)
    fi
    if [ -f "$dump/$file" ] &&
        "$build/tools/payloads/payload-picture" "${options[@]}" --length "$length" \
            "$dump/$file" "$work/shown.bin" &&
        cmp -s "$work/shown.bin" "$dump/region-$address.bin"; then
        echo "$file: the $kind received at 0x$address"
    else
        echo "$file: missing or not the $kind received at 0x$address" >&2
        check=1
    fi
done <<'PICTURES'
splash.png 80000000 splash 768256
screen-orvo-200.png 80300000 screen 768000
screen-orvo-400.png 80400000 screen 768000
screen-orvo-600.png 80500000 screen 768000
PICTURES
if grep -q '^# software at 0x00008000: version .* checks$' "$dump/index.txt"; then
    sed -n 's/^# \(software at .*\)$/\1/p' "$dump/index.txt"
else
    echo "the software image the unit received does not check" >&2
    check=1
fi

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
