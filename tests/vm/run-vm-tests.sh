#!/usr/bin/env bash
# The USB backend on a real kernel USB stack: boots Debian's kernel in QEMU (software
# emulation) with dummy_hcd, serves the simulated unit as a USB gadget inside, and runs
# vm-tests.sh there against it. Prints the VM's "N passed, N failed" line; exits non-zero when a
# test failed or the VM did not report.
#
#   bash tests/vm/run-vm-tests.sh           (builds lumo-update and display-unit-sim first)
#
# LUMO_VM_TESTS=discovery,stall runs only those tests (names as vm-tests.sh prints them);
# LUMO_VM_SKIP_BUILD=1 uses build/default as it is; LUMO_VM_TIMEOUT (seconds, default 1080)
# bounds the virtual machine's whole run.
#
# The kernel package is fetched with apt and unpacked, never installed; downloads are cached in
# $LUMO_VM_CACHE (default ~/.cache/lumo-vm). The initramfs is built of busybox, the kernel's
# USB modules, our two programs with the libraries ldd lists, and the expanded payloads.
set -euo pipefail
cd "$(dirname "$0")/../.."

vm_timeout=${LUMO_VM_TIMEOUT:-1080}

source tests/vm/vm-kernel.sh
mkdir -p "$root"/{bin,lib,lib64,modules,expected,proc,sys,dev,tmp,etc,home/tech,root}

cp /bin/busybox "$root/bin/busybox"
vm_usb_modules "$root"
vm_copy_program "$root" "$build/cli/lumo-update" "$build/sim/display-unit-sim"

# What each payload must be in the unit: its expanded bytes, named by its address.
while read -r id address; do
    cp "$build/res/payloads/payload-$id.bin" "$root/expected/region-$address.bin"
done <scripts/payload-addresses.txt

echo 'root:x:0:0::/root:/bin/sh' >"$root/etc/passwd"
echo 'tech:x:1000:1000::/home/tech:/bin/sh' >>"$root/etc/passwd"
printf 'root:x:0:\ntech:x:1000:\n' >"$root/etc/group"
cp tests/vm/vm-init.sh "$root/init"
cp tests/vm/vm-tests.sh "$root/bin/vm-tests.sh"
chmod 755 "$root/init" "$root/bin/vm-tests.sh"
vm_boot "software emulation" 768 "lumo_tests=${LUMO_VM_TESTS:-all}"
