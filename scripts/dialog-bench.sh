#!/usr/bin/env bash
# The dialog's update time against the console's in one run: starts a display-unit-sim in a
# private folder and runs dialog_bench against it, on Qt's offscreen platform or, with --xvfb, on
# an X server of its own. Prints the load before and after.
#
#   bash scripts/dialog-bench.sh [--xvfb] [BUILD] [ROUNDS]     # BUILD: build/default, ROUNDS: 5
#
# DIALOG_BENCH_WRAPPER runs the benchmark under a profiler ("strace -f -c", "perf record -g").
set -euo pipefail
cd "$(dirname "$0")/.."
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then
    xvfb=1
    shift
fi
build=$(realpath "${1:-build/default}")
rounds=${2:-5}
for file in bench/app/dialog_bench sim/display-unit-sim; do
    [ -x "$build/$file" ] || {
        echo "dialog-bench: $build/$file is not built" >&2
        exit 1
    }
done

source scripts/unit-sim.sh
unit_sim_work

# A home of its own for the logs, and a unit of its own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_DOCUMENTS_DIR
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export LUMO_SIM_DIR="$work/units"
mkdir -m 700 "$LUMO_SIM_DIR"
start_unit_sim "$build" "$work" || {
    echo "dialog-bench: the simulated unit did not get ready" >&2
    exit 1
}

echo "load before: $(uptime)"
if [ "$xvfb" = 1 ]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        ${DIALOG_BENCH_WRAPPER:-} "$build/bench/app/dialog_bench" "$rounds"
else
    QT_QPA_PLATFORM=offscreen ${DIALOG_BENCH_WRAPPER:-} "$build/bench/app/dialog_bench" "$rounds"
fi
echo "load after:  $(uptime)"
