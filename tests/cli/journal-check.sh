#!/usr/bin/env bash
# Each attempt's result as a journal entry of its own, read back from a real systemd-journald.
#
# The journal daemon runs in a mount and PID namespace of the check's own: a private /run/systemd
# (where libsystemd sends entries) and /run/log (where the daemon keeps them), so nothing reaches
# the machine's journal. lumo-update runs with its output connected to that journal as a service's
# is (systemd-cat), JOURNAL_STREAM naming that stream, over simulated units that are updated,
# refused and cut off; journalctl then picks the entries out by priority and by field.
#
# Usage: journal-check.sh LUMO_UPDATE DISPLAY_UNIT_SIM. Needs root (for the namespaces); exits
# 77 (skipped) without it or without systemd-journald.
set -euo pipefail

lumo_update=$1
sim=$2
journald=/lib/systemd/systemd-journald

if [ "${LUMO_JOURNAL_NAMESPACE:-}" != 1 ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || [ ! -x "$journald" ] ||
        ! command -v journalctl >/dev/null || ! command -v systemd-cat >/dev/null; then
        echo "journal-check: needs root, unshare, systemd-journald, journalctl and systemd-cat; skipped"
        exit 77
    fi
    # Everything started inside ends with the namespace's first process.
    exec env LUMO_JOURNAL_NAMESPACE=1 unshare --mount --pid --fork --mount-proc \
        bash "$0" "$@"
fi

fail() {
    echo "journal-check: $*" >&2
    exit 1
}

mount --make-rprivate /
mount -t tmpfs tmpfs /run/systemd 2>/dev/null || { mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd; }
mkdir -p /run/systemd/journal /run/log
mount -t tmpfs tmpfs /run/log
if [ -d /var/log/journal ]; then
    mount -t tmpfs tmpfs /var/log/journal
fi
"$journald" &
journald_pid=$!
for _ in $(seq 100); do
    [ -S /run/systemd/journal/socket ] && [ -S /run/systemd/journal/stdout ] && break
    sleep 0.05
done
[ -S /run/systemd/journal/socket ] || fail "systemd-journald did not start"

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    kill "$journald_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/units"
export HOME=$work LUMO_SIM_DIR=$work/units XDG_DOCUMENTS_DIR= XDG_CONFIG_HOME=$work

# unit0 is updated (info), unit1 is of another machine type (refused: warning), unit2 is
# unplugged part-way (failed: error) and has no serial number.
"$sim" --units 3 --unit 1 --type 1 --serial LU-REFUSED --unit 2 --vanish-at 300 --no-serial \
    >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^ready:' "$work/sim.out" && break
    sleep 0.05
done
grep -q '^ready:' "$work/sim.out" || fail "display-unit-sim did not start: $(cat "$work/sim.err")"

# As systemd runs a service: standard output and error are the journal stream, and
# JOURNAL_STREAM names it. systemd-cat and sh each give way to the next program, so the
# process started is lumo-update in the end.
service=(systemd-cat -t lumo-update-station sh -c
    'JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/1) exec "$@"' sh)

journal() {
    journalctl -D /run/log/journal --no-pager "$@"
}

# How many attempt entries (those with LUMO_RESULT) match the filters.
attempt_entries() {
    journal -o json "$@" 2>/dev/null | grep -c LUMO_RESULT || true
}

# Waits (10 s at most) until count attempt entries match the filters.
wait_entries() {
    local count=$1
    shift
    for _ in $(seq 100); do
        [ "$(attempt_entries "$@")" -ge "$count" ] && return 0
        sleep 0.1
    done
    fail "expected $count attempt entries ($*), the journal has: $(journal -o json | grep LUMO_ || true)"
}

status=0
"${service[@]}" "$lumo_update" --all || status=$?
[ "$status" -eq 5 ] || fail "lumo-update --all ended with $status, not 5 (the refused unit)"
wait_entries 3

# Without the journal as its output (a pipe, a terminal), no entry is sent.
JOURNAL_STREAM=1:2 "$lumo_update" --all >"$work/plain.out" 2>&1 || true
"$lumo_update" --history --json >"$work/history.json" 2>/dev/null
sleep 0.3

python3 - "$work" <<'PY' || fail "the entries are not as they must be"
import json, subprocess, sys

work = sys.argv[1]

def entries(*filters):
    out = subprocess.run(["journalctl", "-D", "/run/log/journal", "--no-pager", "-o", "json",
                          *filters], capture_output=True, text=True, check=True).stdout
    return [e for e in (json.loads(l) for l in out.splitlines()) if "LUMO_RESULT" in e]

units = work + "/units/"
everything = entries()
assert len(everything) == 3, f"one entry per attempt of the service, not {len(everything)}"
by_unit = {e["LUMO_UNIT_PATH"]: e for e in everything}
updated, refused, failed = (by_unit["sim:" + units + n] for n in ("unit0", "unit1", "unit2"))
assert (updated["PRIORITY"], updated["LUMO_RESULT"]) == ("6", "0"), updated
assert (refused["PRIORITY"], refused["LUMO_RESULT"]) == ("4", "5"), refused
assert failed["PRIORITY"] == "3" and failed["LUMO_RESULT"] == "3", failed
assert updated["LUMO_SERIAL"] == "SIM-unit0" and refused["LUMO_SERIAL"] == "LU-REFUSED"
assert "LUMO_SERIAL" not in failed, "a unit without a serial number has none"
assert "updated" in updated["MESSAGE"] and "failed (5)" in refused["MESSAGE"], everything
for entry in everything:
    assert entry["SYSLOG_IDENTIFIER"] == "lumo-update", entry

# What an operator asks for: the failures, and one unit's attempts.
assert [e["LUMO_UNIT_PATH"] for e in entries("-p", "err")] == ["sim:" + units + "unit2"]
assert len(entries("-p", "warning")) == 2
assert [e["LUMO_RESULT"] for e in entries("LUMO_SERIAL=LU-REFUSED")] == ["5"]

# The attempt ids are those of the history's records; the run whose output was no journal
# sent nothing (its two attempts, the unplugged unit being gone, are in the history only).
history = json.load(open(work + "/history.json"))
ids = {r["attempt_id"] for r in history}
assert len(history) == 5, len(history)
assert {e["LUMO_ATTEMPT_ID"] for e in everything} <= ids
print("journal-check: entries, priorities and fields as they must be")
PY

# A station as the service runs it: its attempt is an entry of its own too.
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
"$sim" --name station0 --serial LU-STATION >"$work/sim2.out" 2>&1 &
sim_pid=$!
"${service[@]}" "$lumo_update" --watch &
station=$!
wait_entries 1 LUMO_SERIAL=LU-STATION
kill -INT "$station"
wait "$station" || fail "the station ended with $?"
entry=$(journal -o json LUMO_SERIAL=LU-STATION | grep LUMO_RESULT || true)
[ -n "$entry" ] || fail "the station's attempt has no entry"
echo "$entry" | python3 -c 'import json,sys; e=json.loads(sys.stdin.readline()); assert e["PRIORITY"]=="6" and e["LUMO_RESULT"]=="0", e' ||
    fail "the station's entry: $entry"
echo "journal-check: 1 passed, 0 failed"
