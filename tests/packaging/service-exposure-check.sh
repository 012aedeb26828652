#!/usr/bin/env bash
# The station's service stays locked down: systemd-analyze rates the installed unit file (with
# the program's path filled in) at or below the exposure the package promises, and the unit
# file itself is valid. Arguments: the unit's template, the highest exposure allowed.
source "$(dirname "$0")/checks.sh"
template=$1
allowed=$2

unit="$work/lumo-update-station.service"
sed 's|@LUMO_STATION_PROGRAM@|/usr/bin/lumo-update|' "$template" >"$unit"

if ! command -v systemd-analyze >/dev/null; then
    fail "systemd-analyze is not installed"
    finish
fi
report="$work/security.txt"
systemd-analyze security --offline=true "$unit" >"$report" 2>&1 || true
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$report")
if [ -z "$exposure" ]; then
    fail "systemd-analyze gave no exposure level:"
    cat "$report" >&2
else
    echo "exposure of lumo-update-station.service: $exposure (allowed: $allowed)"
    if ! awk -v got="$exposure" -v most="$allowed" 'BEGIN { exit !(got <= most) }'; then
        fail "exposure $exposure is above $allowed; what it found open:"
        grep '✗' "$report" >&2 || true
    fi
fi
if ! systemd-analyze verify --man=no "$unit" >"$work/verify.txt" 2>&1; then
    # verify also checks that the program exists; only the unit's own faults count here.
    if grep -v -e 'Command /usr/bin/lumo-update is not executable' \
        -e 'No such file or directory' "$work/verify.txt" | grep -q .; then
        fail "systemd-analyze verify found faults in the unit:"
        cat "$work/verify.txt" >&2
    fi
fi
finish
