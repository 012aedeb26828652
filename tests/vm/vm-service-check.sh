# Run by systemd in the service test's virtual machine (as root, outside any sandbox): serves the
# simulated unit as a gadget, gives its device node to lumo-units as the udev rule would, starts
# lumo-update-station.service and waits for the station to update the unit. Ends with
# "N passed, N failed" and powers the machine off.
export PATH=/bin
problems=""
problem() {
    problems="$problems
    $*"
}
state=/var/lib/lumo-update-station
success_text="Successfully updated the Vantor Plus Display."

mount -t configfs configfs /sys/kernel/config 2>/dev/null
display-unit-sim --gadget --name unit --udc dummy_udc.0 --dump /tmp/dump >/tmp/unit.out \
    2>/tmp/unit.err &
unit_pid=$!
node=""
for _ in $(seq 200); do
    for serial in /sys/bus/usb/devices/*/serial; do
        if [ "$(cat "$serial" 2>/dev/null)" = SIM-unit ]; then
            device=$(dirname "$serial")
            node=$(printf '/dev/bus/usb/%03d/%03d' "$(cat "$device/busnum")" \
                "$(cat "$device/devnum")")
        fi
    done
    [ -n "$node" ] && [ -e "$node" ] && break
    sleep 0.1
done
if [ -z "$node" ] || [ ! -e "$node" ]; then
    problem "the gadget did not appear on the host"
else
    chgrp lumo-units "$node" && chmod 0660 "$node"
    systemctl start lumo-update-station.service
    # The update takes a few seconds under emulation, a minute on a loaded machine; the service
    # ending first is a failure.
    for _ in $(seq 360); do
        grep -qF "$success_text" "$state/TQUpdate.log" 2>/dev/null && break
        systemctl is-active -q lumo-update-station.service || break
        sleep 0.5
    done
    grep -qF "$success_text" "$state/TQUpdate.log" 2>/dev/null ||
        problem "the station under its sandbox did not update the unit"
    systemctl is-active -q lumo-update-station.service ||
        problem "the station's service is not running"
    [ "$(systemctl show -p User --value lumo-update-station.service)" != root ] ||
        problem "the station ran as root"
    systemctl stop lumo-update-station.service
    echo "---- the station's log"
    tail -n 12 "$state/TQUpdate.log" 2>/dev/null
fi
kill -TERM "$unit_pid" 2>/dev/null
wait "$unit_pid" 2>/dev/null
for expected in /expected/region-*.bin; do
    cmp -s "$expected" "/tmp/dump/$(basename "$expected")" ||
        problem "$(basename "$expected") in the unit differs from the expanded payload"
done
if [ -z "$problems" ]; then
    echo "PASS service"
    echo "1 passed, 0 failed"
else
    echo "FAIL service:$problems"
    tail -n 15 /tmp/unit.err
    systemctl status --no-pager lumo-update-station.service 2>&1 | tail -n 20
    echo "0 passed, 1 failed"
fi
systemctl poweroff --force --force
