#!/bin/busybox sh
# /init of the service test's virtual machine: loads the USB stack (a dummy host controller
# wired to a dummy device controller) and configfs, then hands over to systemd, which starts
# lumo-vm.target: the check, which starts the station's service.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
for module in usb-common usbcore udc-core configfs libcomposite usb_f_fs; do
    insmod /modules/$module.ko || echo "vm: cannot load $module"
done
insmod /modules/dummy_hcd.ko num=1 || echo "vm: cannot load dummy_hcd"
umount /proc
exec /lib/systemd/systemd --unit=lumo-vm.target
