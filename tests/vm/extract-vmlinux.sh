#!/usr/bin/env bash
# Cuts the uncompressed kernel (an ELF file) out of a compressed kernel image (bzImage):
#   extract-vmlinux.sh VMLINUZ VMLINUX
# The compressed payload sits somewhere inside; every place its format's magic bytes appear is
# tried in turn until one expands into an ELF file.
set -uo pipefail
image=$1
out=$2

try() { # magic (printf form), decompressor
    local magic=$1
    shift
    local offset
    for offset in $(LC_ALL=C grep -obUaP "$magic" "$image" | cut -d: -f1); do
        tail -c +$((offset + 1)) "$image" | "$@" >"$out" 2>/dev/null
        if [ "$(head -c 4 "$out" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then
            return 0
        fi
    done
    return 1
}

try '\xfd\x37\x7a\x58\x5a\x00' xz -dc ||
    try '\x1f\x8b\x08' gzip -dc ||
    try '\x28\xb5\x2f\xfd' zstd -dc ||
    { rm -f "$out"; exit 1; }
