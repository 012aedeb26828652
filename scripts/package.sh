#!/usr/bin/env bash
# Builds the Debian package of the programs and prints its path. The package holds the dialog
# (when Qt 6 is there, which bootstrap.sh sees to), lumo-update, display-unit-sim,
# payload-pack, the desktop entry, the icon and the udev rule. lintian must find no error in it.
#   bash scripts/package.sh              # then: sudo apt-get install ./build/package/<printed name>
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh >&2
cmake --preset package >/dev/null
cmake --build --preset package >&2
rm -f build/package/*.deb
cpack --preset package >build/package/cpack.log 2>&1 || { cat build/package/cpack.log >&2; exit 1; }
deb=$(ls build/package/*.deb)
if [ "$(echo "$deb" | wc -l)" -ne 1 ]; then
    echo "package.sh: expected one package, found: $deb" >&2
    exit 1
fi
# Debian's own checker: any error fails the build of the package.
lintian --fail-on error "$deb" >&2
echo "$deb"
