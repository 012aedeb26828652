# shellcheck shell=bash
# Shared by the packaging checks (sourced): a scratch folder $work removed on exit, fail to
# count a failed check with its reason, the PNG size check, and finish for the exit status.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# True when file is a PNG file (its signature) of 32 x 32 pixels (the IHDR chunk's width and
# height, big-endian).
is_png_32x32() {
    local header
    header=$(od -An -tx1 -N24 "$1" 2>/dev/null | tr -d ' \n' || true)
    [ "${header:0:16}" = 89504e470d0a1a0a ] && [ "${header:32:16}" = 0000002000000020 ]
}

# True when file is a PNG file of size x size pixels.
png_size_is() {
    local header want
    header=$(od -An -tx1 -N24 "$1" 2>/dev/null | tr -d ' \n' || true)
    want=$(printf '%08x%08x' "$2" "$2")
    [ "${header:0:16}" = 89504e470d0a1a0a ] && [ "${header:32:16}" = "$want" ]
}

finish() {
    exit $((failures > 0))
}
