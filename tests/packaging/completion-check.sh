#!/usr/bin/env bash
# The bash completions as bash loads them (with Debian's bash-completion): lumo-update completes
# its options and, after --device, the paths of the units a running display-unit-sim serves;
# display-unit-sim and payload-pack complete their options and commands.
#   completion-check.sh BUILD SOURCE
source "$(dirname "$0")/checks.sh"
build=$1
source_dir=$2

[ -r /usr/share/bash-completion/bash_completion ] || {
    fail "bash-completion is not installed (bash scripts/bootstrap.sh installs it)"
    finish
}

export LUMO_SIM_DIR="$work/units"
mkdir -m 700 "$LUMO_SIM_DIR"
"$build/sim/display-unit-sim" --units 2 >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    grep -q '^ready:' "$work/sim.out" && break
    sleep 0.1
done

# complete PROGRAM WORDS...: what bash offers for the last word, one per line.
complete_words() {
    local program=$1
    shift
    PATH="$build/cli:$build/sim:$build/tools:$PATH" bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1/packaging/completion/$2"
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        function=$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
        "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$source_dir" "$program" "$@"
}

expect_offer() { # what offered... -- wanted
    local what=$1 offered=$2 wanted=$3
    grep -qxF -- "$wanted" <<<"$offered" || fail "$what: '$wanted' not offered (offered: $(tr '\n' ' ' <<<"$offered"))"
}

offered=$(complete_words lumo-update lumo-update --ver)
expect_offer "lumo-update --ver" "$offered" --verify
expect_offer "lumo-update --ver" "$offered" --version
offered=$(complete_words lumo-update lumo-update --device "")
expect_offer "lumo-update --device" "$offered" "sim:$LUMO_SIM_DIR/unit0"
expect_offer "lumo-update --device" "$offered" "sim:$LUMO_SIM_DIR/unit1"
expect_offer "lumo-update --device" "$offered" "serial:SIM-unit0"
offered=$(complete_words lumo-update lumo-update --device serial:SIM)
expect_offer "lumo-update --device serial:SIM" "$offered" "SIM-unit1"
offered=$(complete_words lumo-update lumo-update --history --unit "")
expect_offer "lumo-update --history --unit" "$offered" "sim:$LUMO_SIM_DIR/unit1"
offered=$(complete_words display-unit-sim display-unit-sim --hang)
expect_offer "display-unit-sim --hang" "$offered" --hang-at
offered=$(complete_words payload-pack payload-pack "")
expect_offer "payload-pack" "$offered" unpack
offered=$(complete_words payload-pack payload-pack unpack --)
expect_offer "payload-pack unpack --" "$offered" --no-proof
finish
