#!/usr/bin/env bash
# Checks what a simulated display unit received in a whole update, from its dump
# (display-unit-sim --dump DUMP): every payload landed at its address with exactly its expanded
# bytes, the pictures the unit shows are the pixels it received, and its software image checks.
#   bash scripts/check-dump.sh BUILD DUMP WORK
# BUILD is the build folder that made the payloads and tools (build/default), WORK a folder for
# scratch files. Prints one line per check; exits 1 when any fails.
set -euo pipefail
build=$1
dump=$2
work=$3
check=0

echo "== what the unit received"
if [ ! -f "$dump/index.txt" ]; then
    echo "no dump in $dump: the simulated unit did not write what it received" >&2
    exit 1
fi
cat "$dump/index.txt"
while read -r id address; do
    expected="$work/payload-$id.bin"
    "$build/tools/payload-pack" unpack "$build/res/payloads/payload-$id.lzc" "$expected"
    if cmp -s "$expected" "$dump/region-$address.bin"; then
        echo "payload $id at 0x$address: $(stat -c %s "$expected") bytes, identical"
    else
        echo "payload $id at 0x$address: DIFFERENT or missing" >&2
        check=1
    fi
done <"$(dirname "$0")/payload-addresses.txt"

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
exit "$check"
