#!/usr/bin/env bash
# The manual pages keep up with the programs: every option that a program's --help names, and
# every exit status its "Exit status:" paragraph names, appear in its manual page as groff
# renders it (the exit statuses in its EXIT STATUS section). The lists are read from --help
# each time, so an option added to a program fails this check until its page names it.
#
#   bash tests/packaging/man-pages-check.sh BUILD SOURCE
source "$(dirname "$0")/checks.sh"
build=$1
source_dir=$2

command -v groff >/dev/null || {
    echo "man-pages-check: groff is missing (bash scripts/bootstrap.sh installs it)" >&2
    exit 1
}

# The options of a help text: every --word in it, once each.
options_of() {
    grep -oE -- '--[a-z][a-z0-9-]*' | sort -u
}

# The numbers of the help text's "Exit status:" paragraph (up to the next empty line).
exit_statuses_of() {
    sed -n '/^Exit status:/,/^$/p' | grep -oE '(^|[^-0-9A-Za-z.])[0-9]+' |
        grep -oE '[0-9]+' | sort -un
}

# The section of a rendered page from its heading to the next heading.
section_of() {
    sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p"
}

# check_page PROGRAM PAGE: PROGRAM is run with --help (its exit status does not matter; its
# text may be on either stream).
check_page() {
    local program=$1 page=$2 help text option status
    [ -x "$program" ] || {
        fail "$program is not built"
        return
    }
    help=$("$program" --help 2>&1 || true)
    text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
    local options
    options=$(options_of <<<"$help")
    [ -n "$options" ] || fail "$(basename "$program") --help names no option"
    for option in $options; do
        grep -qE -- "(^|[^-[:alnum:]])${option}([^-[:alnum:]]|\$)" <<<"$text" ||
            fail "$(basename "$page") does not name $option, which $(basename "$program") --help lists"
    done
    local exits
    exits=$(section_of "EXIT STATUS" <<<"$text")
    for status in $(exit_statuses_of <<<"$help"); do
        grep -qE "(^|[^0-9.x])${status}([^0-9.]|\$)" <<<"$exits" ||
            fail "the EXIT STATUS of $(basename "$page") does not name $status, which $(basename "$program") --help lists"
    done
}

check_page "$build/cli/lumo-update" "$source_dir/packaging/man/lumo-update.1"
check_page "$build/tools/payload-pack" "$source_dir/packaging/man/payload-pack.1"
finish
