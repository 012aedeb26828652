#!/usr/bin/env bash
# icon-to-png: the real icon becomes a 32 x 32 PNG; bad input and a wrong size are refused with
# one line and leave no output file; a wrong command line gets status 2.
#   icon-to-png-check.sh ICON-TO-PNG ICON.xpm
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
tool=$1
icon=$2

"$tool" "$icon" "$work/icon.png" 32 || fail "the real icon was refused"
is_png_32x32 "$work/icon.png" || fail "the real icon did not become a 32 x 32 PNG"

printf 'not a picture\n' >"$work/text.xpm"
# case | arguments | status | what the error line must name
while IFS='|' read -r name arguments status message; do
    rm -f "$work/out.png"
    read -ra args <<<"${arguments//@/$work/}"
    args=("${args[@]//ICON/$icon}")
    actual=0
    "$tool" "${args[@]}" 2>"$work/err" || actual=$?
    if [ "$actual" != "$status" ]; then
        fail "$name: status $actual, expected $status"
    fi
    if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -q -- "$message" "$work/err"; then
        fail "$name: error '$(cat "$work/err")' does not say '$message' in one line"
    fi
    [ ! -e "$work/out.png" ] || fail "$name: wrote an output file"
done <<'CASES'
not a picture|@text.xpm @out.png 32|1|not a picture in XPM form
missing file|@missing.xpm @out.png 32|1|missing.xpm
wrong size|ICON @out.png 48|1|32 x 32 pixels, not 48 x 48
no such folder for the output|ICON @no/such/out.png 32|1|out.png
size not a number|ICON @out.png 3x|2|usage
size zero|ICON @out.png 0|2|usage
missing argument|ICON @out.png|2|usage
CASES

finish
