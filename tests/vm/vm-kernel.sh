# Sourced by the virtual machine tests, from the top of the repository: builds lumo-update and
# display-unit-sim in build (build/default) unless LUMO_VM_SKIP_BUILD=1; fetches the Debian
# kernel with apt and unpacks it (never installed) into $LUMO_VM_CACHE (default
# ~/.cache/lumo-vm). Sets build, kernel (the image to boot, uncompressed where that works,
# which boots about twice as fast under emulation), modules (its drivers folder), and work (a
# scratch folder removed on exit) with root, the machine's file tree, in it.
build=build/default
if [ "${LUMO_VM_SKIP_BUILD:-0}" != 1 ]; then
    bash scripts/bootstrap.sh
    cmake --preset default >/dev/null
    cmake --build --preset default --target lumo-update display-unit-sim \
        lumo_payload_containers >/dev/null
fi

cache=${LUMO_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumo-vm}
mkdir -p "$cache"
package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
if [ -z "$package" ]; then
    echo "vm: apt knows no Debian kernel (linux-image-amd64); run apt-get update" >&2
    exit 1
fi
kernel_dir="$cache/$package"
if [ ! -d "$kernel_dir/tree" ]; then
    echo "== fetching $package into $cache"
    rm -rf "$kernel_dir"
    mkdir -p "$kernel_dir/download"
    # (apt warns that it downloads as root without its sandbox user: expected here)
    (cd "$kernel_dir/download" && apt-get download "$package" 2>&1 >/dev/null |
        grep -v "unsandboxed" >&2 || true)
    if ! ls "$kernel_dir"/download/*.deb >/dev/null 2>&1; then
        echo "vm: $package could not be downloaded: run 'apt-get update' as root and try again" >&2
        exit 1
    fi
    dpkg-deb -x "$kernel_dir"/download/*.deb "$kernel_dir/tree.partial"
    mv "$kernel_dir/tree.partial" "$kernel_dir/tree"
fi
version=${package#linux-image-}
vmlinuz="$kernel_dir/tree/boot/vmlinuz-$version"
modules="$kernel_dir/tree/lib/modules/$version/kernel"

# Find the compressed image inside vmlinuz by its magic bytes and expand the first candidate
# that gives an ELF file.
vmlinux="$kernel_dir/vmlinux"
if [ ! -s "$vmlinux" ]; then
    bash tests/vm/extract-vmlinux.sh "$vmlinuz" "$vmlinux.partial" &&
        mv "$vmlinux.partial" "$vmlinux" || rm -f "$vmlinux.partial"
fi
kernel=$vmlinuz
if [ -s "$vmlinux" ]; then
    kernel=$vmlinux
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"

# vm_copy_program ROOT PROGRAM...: each program into ROOT/bin with the libraries ldd lists.
vm_copy_program() {
    local root=$1 program library target
    shift
    for program in "$@"; do
        cp "$program" "$root/bin/"
        ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' |
            while read -r library; do
                target="$root$library"
                mkdir -p "$(dirname "$target")"
                cp -L "$library" "$target"
            done
    done
}

# vm_usb_modules ROOT: the USB stack of the test machines (a dummy host controller wired to
# dummy device controllers, FunctionFS, usbmon) into ROOT/modules.
vm_usb_modules() {
    local module
    for module in common/usb-common core/usbcore gadget/udc/udc-core gadget/libcomposite \
        gadget/function/usb_f_fs gadget/udc/dummy_hcd mon/usbmon; do
        cp "$modules/drivers/usb/$module.ko" "$1/modules/"
    done
    cp "$modules/fs/configfs/configfs.ko" "$1/modules/"
}

# vm_boot WHAT MEMORY-MB KERNEL-ARGUMENTS...: packs root into an initramfs, boots it under QEMU
# (software emulation, no network) within $vm_timeout seconds, and exits with the machine's
# verdict: 0 when its last "N passed, N failed" line has no failure, 1 otherwise or when it
# gave none.
vm_boot() {
    local what=$1 memory=$2 status=0 summary
    shift 2
    (cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.gz"
    echo "== booting $package ($(basename "$kernel")) under QEMU, $what"
    timeout "$vm_timeout" qemu-system-x86_64 -accel tcg -m "$memory" -smp 1 -nographic \
        -no-reboot -nic none -kernel "$kernel" -initrd "$work/initramfs.gz" \
        -append "console=ttyS0 quiet loglevel=3 panic=-1 $*" \
        </dev/null | tr -d '\r' | tee "$work/console.log" || status=$?
    summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/console.log" | tail -n 1 || true)
    if [ -z "$summary" ]; then
        echo "vm: the virtual machine gave no result (exit $status)" >&2
        exit 1
    fi
    case "$summary" in
    *" 0 failed") exit 0 ;;
    *) exit 1 ;;
    esac
}
