# Sourced by the scripts that run an update against a simulated unit.
#
# start_unit_sim BUILD WORK [ARGS...]: starts BUILD's display-unit-sim with ARGS, its output in
# WORK/sim.out and WORK/sim.err, and waits up to 10 s for it to be ready; sets sim_pid. The
# caller sets LUMO_SIM_DIR. False, with the simulator's errors, when it did not get ready.
# stop_unit_sim: ends it.
# unit_sim_work: makes a private folder, $work, removed with the unit stopped when the script ends.
sim_pid=""
work=""

unit_sim_work() {
    work=$(mktemp -d)
    trap 'stop_unit_sim; rm -rf "$work"' EXIT
}

start_unit_sim() {
    local build=$1 work=$2
    shift 2
    "$build/sim/display-unit-sim" "$@" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do
        grep -q '^ready:' "$work/sim.out" 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$work/sim.err" >&2
    return 1
}

stop_unit_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
