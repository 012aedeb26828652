#!/usr/bin/env bash
# cmake --install --strip of a built build folder into a scratch prefix: exactly the expected
# files; the programs stripped yet still carrying their version block (lumo-update shows 7.11);
# the desktop entry valid and pointing at the installed program and icon; the icon a 32 x 32 PNG.
#   install-check.sh BUILD WITH_DIALOG(0|1)
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
build=$1
with_dialog=$2
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" --strip >"$work/install.out"
# Every installed file is in the manifest (an uninstall or a packager reads it), and nothing else.
if ! diff -u <(sed "s|^$prefix/||" "$build/install_manifest.txt" | sort) \
    <(cd "$prefix" && find . -type f -printf '%P\n' | sort) >&2; then
    fail "install_manifest.txt does not name exactly the installed files"
fi
grep -q "do not read $prefix/lib" "$work/install.out" ||
    fail "an install under $prefix does not say that udev and systemd do not read it"

expected=(
    bin/display-unit-sim bin/lumo-update bin/payload-pack
    lib/udev/rules.d/70-lumo-display-unit.rules
    lib/systemd/system/lumo-update-station.service lib/sysusers.d/lumo-update.conf
    share/bash-completion/completions/display-unit-sim
    share/bash-completion/completions/lumo-update share/bash-completion/completions/payload-pack
    share/doc/lumo-update/changelog.gz share/doc/lumo-update/copyright
    share/man/man1/display-unit-sim.1.gz share/man/man1/lumo-update.1.gz
    share/man/man1/payload-pack.1.gz
)
versioned=(bin/lumo-update)
if [ "$with_dialog" = 1 ]; then
    expected+=(
        bin/LumoUpdate100 share/applications/LumoUpdate100.desktop
        share/icons/hicolor/32x32/apps/LumoUpdate100.png
        share/icons/hicolor/48x48/apps/LumoUpdate100.png
        share/icons/hicolor/64x64/apps/LumoUpdate100.png
        share/icons/hicolor/128x128/apps/LumoUpdate100.png
        share/icons/hicolor/256x256/apps/LumoUpdate100.png
        share/icons/hicolor/scalable/apps/LumoUpdate100.svg share/man/man1/LumoUpdate100.1.gz
    )
    versioned+=(bin/LumoUpdate100)
fi
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
    <(cd "$prefix" && find . -type f -printf '%P\n' | sort) >&2; then
    fail "the installed files are not the expected ones"
fi

for program in bin/display-unit-sim bin/lumo-update bin/payload-pack; do
    if readelf -S "$prefix/$program" | grep -q '\.symtab'; then
        fail "$program is installed with its symbol table"
    fi
done
# The version is read from the program's own file: it must survive stripping.
for program in "${versioned[@]}"; do
    if ! readelf -x lumo_version "$prefix/$program" 2>/dev/null | grep -q 'LUMOVER1'; then
        fail "$program has lost its version block"
    fi
done
shown=$("$prefix/bin/lumo-update" --version || true)
[ "$shown" = "lumo-update 7.0.11.0 (update 7.11)" ] ||
    fail "the installed lumo-update shows '$shown'"

service="$prefix/lib/systemd/system/lumo-update-station.service"
grep -qx "ExecStart=$prefix/bin/lumo-update --watch --verify" "$service" ||
    fail "the station's service does not start the installed lumo-update"

if [ "$with_dialog" = 1 ]; then
    entry="$prefix/share/applications/LumoUpdate100.desktop"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" >&2 || fail "the desktop entry is not valid"
    fi
    exec_name=$(sed -n 's/^Exec=//p' "$entry")
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$prefix/bin/$exec_name" ] || fail "the desktop entry starts '$exec_name', not installed"
    icon="$prefix/share/icons/hicolor/32x32/apps/$icon_name.png"
    [ -f "$icon" ] || fail "the desktop entry's icon '$icon_name' is not in the theme"
    is_png_32x32 "$icon" || fail "the icon is not a 32 x 32 PNG"
fi

finish
