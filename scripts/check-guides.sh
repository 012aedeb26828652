#!/usr/bin/env bash
# Runs every command block that the README and the guides in docs/ mark as runnable (a fence
# opened with "```bash runnable") against simulated units, so a guide cannot name an option,
# a program or a form of a command that does not exist. Each block runs in a scratch folder of
# its own (home, documents, history, simulator folder), with BUILD's programs first on PATH; a
# line "display-unit-sim ARGS &" starts the simulator and waits until its units are served.
# A block fails when a command in it ends with 64 (a wrong command line), 126 or 127 (no such
# program), or when the block does not end within two minutes; an update's own result codes
# (a refused unit in an example, say) are the guide's business.
#
#   bash scripts/check-guides.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: check-guides.sh BUILD}" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

blocks=0
failures=0

run_block() { # file line script
    local file=$1 line=$2 script=$3 work status
    work=$(mktemp -d "$scratch/block.XXXXXX")
    mkdir -p "$work/home" "$work/cwd"
    mkdir -m 700 "$work/units"
    {
        echo 'set -E'
        echo 'trap '\''rc=$?; case $rc in 64|126|127) echo "check-guides: \"$BASH_COMMAND\" ended with $rc" >&2; exit 99 ;; esac'\'' ERR'
        echo 'guide_sim() {'
        echo '    display-unit-sim "$@" >"$GUIDE_WORK/sim.out" 2>"$GUIDE_WORK/sim.err" &'
        echo '    for _ in $(seq 100); do grep -q "^ready:" "$GUIDE_WORK/sim.out" && return 0; sleep 0.1; done'
        echo '    cat "$GUIDE_WORK/sim.err" >&2; echo "check-guides: display-unit-sim did not get ready" >&2; exit 99'
        echo '}'
        # "display-unit-sim ARGS &  # comment" becomes a start that waits for the units.
        sed -E 's/^display-unit-sim([^&#]*)&[[:space:]]*(#.*)?$/guide_sim\1/' <<<"$script"
        echo 'jobs -p | xargs -r kill 2>/dev/null || true'
        echo 'wait 2>/dev/null || true'
    } >"$work/block.sh"
    status=0
    (cd "$work/cwd" &&
        env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state" \
            XDG_DOCUMENTS_DIR="$work/home" XDG_RUNTIME_DIR="$work" LUMO_SIM_DIR="$work/units" \
            GUIDE_WORK="$work" PATH="$build/cli:$build/sim:$build/tools:$PATH" \
            timeout 120 bash "$work/block.sh" </dev/null >"$work/out" 2>&1) || status=$?
    blocks=$((blocks + 1))
    if [ "$status" -eq 99 ] || [ "$status" -eq 124 ]; then
        failures=$((failures + 1))
        echo "FAIL: the runnable block at $file:$line (exit $status):" >&2
        sed 's/^/    /' "$work/out" >&2
    else
        echo "ok: $file:$line"
    fi
}

for file in README.md docs/*.md; do
    in_block=0
    start=0
    script=""
    number=0
    while IFS= read -r text || [ -n "$text" ]; do
        number=$((number + 1))
        if [ "$in_block" = 0 ] && [[ "$text" =~ ^\`\`\`bash[[:space:]]+runnable[[:space:]]*$ ]]; then
            in_block=1
            start=$number
            script=""
        elif [ "$in_block" = 1 ] && [[ "$text" =~ ^\`\`\`[[:space:]]*$ ]]; then
            in_block=0
            run_block "$file" "$start" "$script"
        elif [ "$in_block" = 1 ]; then
            script+="$text"$'\n'
        fi
    done <"$file"
done

echo "$((blocks - failures)) passed, $failures failed"
[ "$blocks" -gt 0 ] && [ "$failures" -eq 0 ]
