#!/usr/bin/env bash
# The main job. Until the updater itself exists, it builds the payload packer and shows what it
# does to two real files: packs them into payload containers, describes the containers, expands
# them again and checks that the bytes come back unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default --target payload-pack

pack=build/default/tools/payload-pack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for sample in README.md "$pack"; do
    name=$(basename "$sample")
    echo "== $name ($(stat -c %s "$sample") bytes)"
    "$pack" pack "$sample" "$work/$name.lzc"
    "$pack" info "$work/$name.lzc"
    "$pack" unpack "$work/$name.lzc" "$work/$name.out"
    cmp "$sample" "$work/$name.out"
    echo "expanded again: identical"
done
