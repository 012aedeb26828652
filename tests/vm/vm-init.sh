#!/bin/busybox sh
# /init of the test virtual machine: mounts what the tests need, loads the USB stack (a dummy
# host controller wired to two dummy device controllers), runs vm-tests.sh and powers off.
/bin/busybox --install -s /bin
export PATH=/bin HOME=/root
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
exec </dev/console >/dev/console 2>&1
chown tech:tech /home/tech

for module in usb-common usbcore udc-core configfs libcomposite usb_f_fs; do
    insmod /modules/$module.ko || echo "vm: cannot load $module"
done
insmod /modules/dummy_hcd.ko num=2 || echo "vm: cannot load dummy_hcd"
mount -t configfs configfs /sys/kernel/config
# usbmon shows every transfer (cat /sys/kernel/debug/usb/usbmon/0u) when something goes wrong.
mount -t debugfs debugfs /sys/kernel/debug 2>/dev/null && insmod /modules/usbmon.ko

tests=$(sed -n 's/.*lumo_tests=\([^ ]*\).*/\1/p' /proc/cmdline)
sh /bin/vm-tests.sh "${tests:-all}"
poweroff -f
