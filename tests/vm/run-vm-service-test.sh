#!/usr/bin/env bash
# The station's service as the package ships it, sandbox and all, on a real kernel under a real
# systemd: boots Debian's kernel in QEMU (software emulation) with this machine's systemd as the
# init, serves the simulated unit as a USB gadget on dummy_hcd, gives its device node to the
# group lumo-units as the udev rule does, starts lumo-update-station.service and checks that
# the station found, opened and updated the unit (its log, and the unit's memory against the
# payloads). Prints "N passed, N failed"; exits non-zero when the check failed or the VM did
# not report.
#
#   bash tests/vm/run-vm-service-test.sh     (builds lumo-update and display-unit-sim first)
#
# LUMO_VM_SKIP_BUILD=1 uses build/default as it is; LUMO_VM_TIMEOUT (seconds, default 600)
# bounds the virtual machine's run.
set -euo pipefail
cd "$(dirname "$0")/../.."

vm_timeout=${LUMO_VM_TIMEOUT:-600}

source tests/vm/vm-kernel.sh
mkdir -p "$root"/{bin,sbin,lib,lib64,modules,expected,proc,sys,dev,run,tmp,etc,root,home} \
    "$root"/var/{lib,tmp} "$root"/etc/systemd/system "$root"/usr/lib/systemd/system

cp /bin/busybox "$root/bin/busybox"
vm_usb_modules "$root"
vm_copy_program "$root" "$build/cli/lumo-update" "$build/sim/display-unit-sim" \
    /lib/systemd/systemd /bin/systemctl
# systemd finds its own programs under /lib/systemd; the service needs none of the others.
mkdir -p "$root/lib/systemd"
mv "$root/bin/systemd" "$root/lib/systemd/systemd"

while read -r id address; do
    cp "$build/res/payloads/payload-$id.bin" "$root/expected/region-$address.bin"
done <scripts/payload-addresses.txt

echo 'root:x:0:0::/root:/bin/sh' >"$root/etc/passwd"
printf 'root:x:0:\nlumo-units:x:990:\n' >"$root/etc/group"
printf 'ID=debian\nNAME="test machine"\n' >"$root/etc/os-release"
# The unit file exactly as the package installs it, naming the program where it is here.
sed 's|@LUMO_STATION_PROGRAM@|/bin/lumo-update|' packaging/systemd/lumo-update-station.service.in \
    >"$root/etc/systemd/system/lumo-update-station.service"
# The targets every service is ordered after (their unit files only: nothing else starts).
for target in sysinit basic shutdown sockets timers paths slices local-fs swap multi-user umount \
    final; do
    cp "/lib/systemd/system/$target.target" "$root/usr/lib/systemd/system/"
done
cp /lib/systemd/system/system.slice "$root/usr/lib/systemd/system/" 2>/dev/null || true
cat >"$root/etc/systemd/system/lumo-vm.target" <<'UNIT'
[Unit]
Description=The station's service check
Wants=lumo-vm-check.service
UNIT
cat >"$root/etc/systemd/system/lumo-vm-check.service" <<'UNIT'
[Unit]
Description=Serve a unit and let the station update it
[Service]
Type=oneshot
ExecStart=/bin/sh /bin/vm-service-check.sh
StandardOutput=tty
StandardError=tty
TTYPath=/dev/console
UNIT
cp tests/vm/vm-service-init.sh "$root/init"
cp tests/vm/vm-service-check.sh "$root/bin/vm-service-check.sh"
chmod 755 "$root/init" "$root/bin/vm-service-check.sh"
vm_boot "with systemd as init" 1024 systemd.show_status=0
