# The tests inside the virtual machine (busybox sh, as root, no udev): the simulated unit as a
# USB gadget on dummy_hcd, lumo-update against it through libusb. Argument: "all" or a
# comma-separated list of test names. Ends with "N passed, N failed".
only=${1:-all}
passed=0
failed=0
transfer_bound=3 # seconds: the backend's bulk transfer time-out
exchanges=""      # of one update, as the gadget counted them

now() { # centiseconds since boot
    sed 's/^\([0-9]*\)\.\([0-9]*\) .*/\1\2/' /proc/uptime
}

wanted() {
    test_started=$(now)
    [ "$only" = all ] || case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac
}

problems=""
problem() {
    problems="$problems
    $*"
}

finish() { # name
    took="$((($(now) - test_started) / 100)) s"
    if [ -z "$problems" ]; then
        passed=$((passed + 1))
        echo "PASS $1 ($took)"
    else
        failed=$((failed + 1))
        echo "FAIL $1 ($took):$problems"
        for f in /tmp/*.out /tmp/*.err; do
            [ -s "$f" ] && { echo "---- $f"; tail -n 15 "$f"; }
        done
    fi
    problems=""
}

expect_status() { # got wanted what
    [ "$1" -eq "$2" ] || problem "$3 ended with $1, not $2"
}

children_cpu() { # centiseconds of CPU used by this shell's ended and waited-for children
    # /proc/PID/stat after the command name: fields 14 and 15 are cutime and cstime (ticks of
    # 1/100 s).
    sed 's/^.*) //' /proc/$$/stat | awk '{ print $14 + $15 }'
}

cpu_figure() { # what exchanges host-centiseconds unit-centiseconds
    [ -n "$2" ] && [ "$2" -gt 0 ] || return 0
    echo "figure: $1: CPU per exchange: host $(($3 * 10000 / $2)) us, unit $(($4 * 10000 / $2)) us"
}

expect_text() { # file text
    grep -qF -- "$2" "$1" || problem "'$2' missing from $(basename "$1")"
}

expect_no_text() { # file text
    ! grep -qF -- "$2" "$1" || problem "'$2' should not be in $(basename "$1")"
}

expect_quick() { # started-centiseconds what: ended within one transfer bound
    [ $(($(now) - $1)) -le $((transfer_bound * 100)) ] ||
        problem "$2 took longer than a transfer bound"
}

# The USB device of the gadget named $1 (its serial number is SIM- and its name), as a
# /sys/bus/usb/devices path.
device_of() {
    for serial in /sys/bus/usb/devices/*/serial; do
        [ "$(cat "$serial" 2>/dev/null)" = "SIM-$1" ] && { dirname "$serial"; return 0; }
    done
    return 1
}

unit_pids=""
start_unit() { # name controller options...
    name=$1
    controller=$2
    shift 2
    rm -rf "/tmp/dump-$name"
    display-unit-sim --gadget --name "$name" --udc "$controller" --dump "/tmp/dump-$name" "$@" \
        >"/tmp/$name.out" 2>"/tmp/$name.err" &
    eval "pid_$name=$!"
    for _ in $(seq 100); do
        device_of "$name" >/dev/null && return 0
        sleep 0.1
    done
    problem "the gadget $name did not appear on the host"
    return 1
}

stop_unit() { # name
    eval "pid=\$pid_$1"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    eval "pid_$1="
}

expect_dump_is_the_payloads() { # name
    for expected in /expected/region-*.bin; do
        cmp -s "$expected" "/tmp/dump-$1/$(basename "$expected")" ||
            problem "$(basename "$expected") in the unit differs from the expanded payload"
    done
}

update() { # output-file [lumo-update arguments]: runs an update, keeps its status in $status
    out=$1
    shift
    rm -f /root/TQUpdate.log
    lumo-update "$@" >"$out" 2>&1
    status=$?
}

success_text="Successfully updated the Vantor Plus Display."

if wanted discovery; then
    start_unit unit dummy_udc.0 &&
        start_unit decoy dummy_udc.1 --interface-class '{11111111-2222-3333-4444-555555555555}'
    unit_bus=$(cat "$(device_of unit)/busnum")
    # usbmon's text shows each control request's setup: "s bmRequestType bRequest wValue
    # wIndex wLength".
    monitor=/sys/kernel/debug/usb/usbmon/${unit_bus}u
    cat "$monitor" >/tmp/usbmon.txt 2>/dev/null &
    watcher=$!
    lumo-update --list >/tmp/list.out 2>&1
    expect_status $? 0 "lumo-update --list"
    sleep 0.2
    kill $watcher
    if [ -e "$monitor" ]; then
        grep -q ' s 80 06 03ee 0000 0012 ' /tmp/usbmon.txt ||
            problem "string 0xEE was not asked for with 18 bytes"
        ! grep ' s 80 06 03ee ' /tmp/usbmon.txt | grep -qv ' 0012 ' ||
            problem "string 0xEE was asked for with another length"
        ! grep -q ' s 80 06 0f00 ' /tmp/usbmon.txt ||
            problem "the BOS was asked for from a USB 2.00 unit"
    else
        problem "usbmon is missing"
    fi
    [ "$(grep -c '^usb:' /tmp/list.out)" -eq 1 ] || problem "--list does not show exactly one unit"
    grep -q "^usb:$unit_bus-.*type 2  App. Ver. 7.11" /tmp/list.out ||
        problem "--list does not show the unit on bus $unit_bus with its identity"
    [ "$(cat /sys/bus/usb/devices/*/idVendor | grep -c 1209)" -eq 2 ] ||
        problem "the host does not see both devices with the unit's ids"
    stop_unit decoy
    stop_unit unit
    finish discovery
fi

full_update() { # name speed-in-Mbit/s gadget-options...
    test=$1
    speed=$2
    shift 2
    cpu_before=$(children_cpu)
    start_unit unit dummy_udc.0 "$@" || { finish "$test"; return; }
    [ "$(cat "$(device_of unit)/speed")" = "$speed" ] || problem "the unit is not at $speed Mbit/s"
    monitor=/sys/kernel/debug/usb/usbmon/$(cat "$(device_of unit)/busnum")u
    cat "$monitor" >/tmp/usbmon-update.txt 2>/dev/null &
    watcher=$!
    started=$(now)
    cpu_started=$(children_cpu)
    update /tmp/update.out
    elapsed=$(($(now) - started))
    cpu_updated=$(children_cpu)
    kill $watcher
    wait $watcher 2>/dev/null
    expect_status $status 0 lumo-update
    expect_text /tmp/update.out "$success_text"
    expect_text /root/TQUpdate.log "$success_text"
    cpu_stopping=$(children_cpu)
    stop_unit unit
    cpu_unit=$(($(children_cpu) - cpu_stopping - (cpu_started - cpu_before)))
    expect_dump_is_the_payloads unit
    packets=$(sed -n 's/.* \([0-9]*\) packets taken.*/\1/p' /tmp/unit.err)
    echo "figure: $test: ${packets:-?} exchanges in $((elapsed / 100)).$((elapsed % 100 / 10)) s"
    cpu_figure "$test" "$packets" $((cpu_updated - cpu_started)) "$cpu_unit"
    # usbmon's text shows each submitted URB as "S Bo:bus:device:endpoint" (bulk OUT); it may
    # lose some when its reader falls behind, so this is at most the true count.
    echo "figure: $test: $(grep -c ' S Bo:' /tmp/usbmon-update.txt) bulk OUT submissions seen" \
        "for ${packets:-?} exchanges"
    exchanges=${packets:-$exchanges}
    finish "$test"
}

wanted high_speed && full_update high_speed 480
wanted full_speed && full_update full_speed 12 --full-speed

# A fault in the middle of the second payload (packets are 1 KiB; the splash takes ~780).
middle=1000

# A fault that ends the update: it must end soon after the fault, within a few transfer bounds
# (the unit's gadget log tells when the fault struck).
fault_midway() { # test gadget-option gadget-log-line transfer-bounds
    start_unit unit dummy_udc.0 "$2" $middle || { finish "$1"; return; }
    rm -f /tmp/fault_at
    (
        while ! grep -q "$3" /tmp/unit.err; do sleep 0.05; done
        now >/tmp/fault_at
    ) &
    watcher=$!
    update /tmp/update.out
    ended=$(now)
    sleep 0.2
    kill $watcher 2>/dev/null
    expect_status $status 3 lumo-update
    expect_text /tmp/update.out "failed trying to write the next"
    expect_text /root/TQUpdate.log "failed trying to write the next"
    if [ -s /tmp/fault_at ]; then
        after=$((ended - $(cat /tmp/fault_at)))
        echo "figure: $1: the update ended $((after / 100)).$((after % 100 / 10)) s after the fault"
        [ "$after" -le $(($4 * transfer_bound * 100 + 100)) ] ||
            problem "the update went on for more than $4 transfer bounds after the fault"
    else
        problem "the unit never logged '$3'"
    fi
    stop_unit unit
    finish "$1"
}

wanted unplugged && fault_midway unplugged --vanish-at "unplugged" 2
wanted hang && fault_midway hang --hang-at "hung" 2

if wanted stall; then
    start_unit unit dummy_udc.0 --stall-at $middle
    update /tmp/update.out
    expect_status $status 0 lumo-update
    expect_text /tmp/update.out "$success_text"
    expect_text /root/TQUpdate.log "$success_text"
    stop_unit unit
    expect_text /tmp/unit.err "halted the OUT endpoint before packet $middle"
    expect_text /tmp/unit.err "reset request"
    expect_dump_is_the_payloads unit
    finish stall
fi

if wanted busy; then
    start_unit unit dummy_udc.0
    lumo-update >/tmp/first.out 2>&1 &
    first=$!
    sleep 2
    mkdir -p /tmp/second
    started=$(now)
    HOME=/tmp/second lumo-update >/tmp/second.out 2>&1
    expect_status $? 1 "the second lumo-update"
    expect_quick "$started" "the second lumo-update"
    expect_text /tmp/second.out "Unable to open a connection"
    expect_text /tmp/second.out "in use by another program"
    expect_text /tmp/second/TQUpdate.log "in use by another program"
    wait $first
    expect_status $? 0 "the first lumo-update"
    expect_text /tmp/first.out "$success_text"
    stop_unit unit
    finish busy
fi

if wanted identity; then
    # The unit's serial number read through libusb, and the same unit plugged in at another
    # port (the other dummy controller, another bus) keeps it: --device serial: finds it there,
    # and its history at both places comes together under its serial number.
    rm -rf /root/.local/state/lumo-update
    start_unit unit dummy_udc.0
    first_bus=$(cat "$(device_of unit)/busnum")
    lumo-update --list --json >/tmp/list-first.out 2>&1
    expect_status $? 0 "lumo-update --list --json at the first port"
    expect_text /tmp/list-first.out '"serial": "SIM-unit"'
    first_path=$(sed -n 's/.*"path": "\(usb:[^"]*\)".*/\1/p' /tmp/list-first.out)
    update /tmp/identity-first.out --device serial:SIM-unit
    expect_status "$status" 0 "lumo-update --device serial:SIM-unit at the first port"
    stop_unit unit
    start_unit unit dummy_udc.1
    second_bus=$(cat "$(device_of unit)/busnum")
    [ "$first_bus" != "$second_bus" ] || problem "the second controller is on the same bus"
    lumo-update --list --json >/tmp/list-second.out 2>&1
    expect_text /tmp/list-second.out '"serial": "SIM-unit"'
    second_path=$(sed -n 's/.*"path": "\(usb:[^"]*\)".*/\1/p' /tmp/list-second.out)
    [ -n "$first_path" ] && [ -n "$second_path" ] && [ "$first_path" != "$second_path" ] ||
        problem "the unit's paths at the two ports: '$first_path', '$second_path'"
    update /tmp/identity.out --device serial:SIM-unit --json
    expect_status "$status" 0 "lumo-update --device serial:SIM-unit --json at the second port"
    result=$(grep '"event":"result"' /tmp/identity.out)
    case "$result" in
    *"\"unit\":\"$second_path\",\"serial\":\"SIM-unit\",\"code\":0,"*) ;;
    *) problem "the result event does not name the unit at $second_path by its serial number" ;;
    esac
    lumo-update --history --unit serial:SIM-unit --json >/tmp/identity-history.out 2>&1
    expect_status $? 0 "lumo-update --history --unit serial:SIM-unit"
    [ "$(grep -c '"serial":"SIM-unit"' /tmp/identity-history.out)" -eq 2 ] &&
        grep -q "\"unit\":\"$first_path\"" /tmp/identity-history.out &&
        grep -q "\"unit\":\"$second_path\"" /tmp/identity-history.out ||
        problem "the history under SIM-unit does not hold the attempts at both ports"
    stop_unit unit
    expect_dump_is_the_payloads unit
    finish identity
fi

if wanted no_permission; then
    start_unit unit dummy_udc.0
    rm -f /home/tech/TQUpdate.log
    started=$(now)
    su tech -c 'HOME=/home/tech lumo-update' >/tmp/tech.out 2>&1
    expect_status $? 1 "lumo-update as a user without access"
    expect_quick "$started" "lumo-update as a user without access"
    expect_text /tmp/tech.out "Unable to open a connection"
    expect_text /tmp/tech.out "no permission to open the display unit"
    expect_text /tmp/tech.out "70-lumo-display-unit.rules"
    expect_text /home/tech/TQUpdate.log "no permission"
    expect_no_text /tmp/tech.out "no display unit found"
    stop_unit unit
    finish no_permission
fi

if wanted unusable_first; then
    # A unit this user may not open, ahead of one it may (libusb lists the second bus first):
    # both are listed (each as it answers), and the update goes to the usable one.
    start_unit locked dummy_udc.1 && start_unit unit dummy_udc.0
    usable=$(device_of unit)
    chmod 666 "/dev/bus/usb/$(printf %03d "$(cat "$usable/busnum")")/$(printf %03d "$(cat "$usable/devnum")")"
    rm -f /home/tech/TQUpdate.log
    su tech -c 'HOME=/home/tech lumo-update --list' >/tmp/tech-list.out 2>&1
    expect_status $? 0 "lumo-update --list as a user with access to one unit"
    [ "$(grep -c '^usb:' /tmp/tech-list.out)" -eq 2 ] &&
        grep -q "^usb:$(cat "$usable/busnum")-.*App. Ver. 7.11" /tmp/tech-list.out &&
        grep -q "cannot open: no permission" /tmp/tech-list.out ||
        problem "--list does not show both units, the usable one identified"
    su tech -c 'HOME=/home/tech lumo-update' >/tmp/tech.out 2>&1
    expect_status $? 0 "lumo-update as a user with access to one unit"
    expect_text /tmp/tech.out "$success_text"
    stop_unit unit
    stop_unit locked
    expect_dump_is_the_payloads unit
    finish unusable_first
fi

wait_for_line() { # file text count seconds: until text is on count lines of file
    for _ in $(seq $(($4 * 10))); do
        [ "$(grep -cF -- "$2" "$1")" -ge "$3" ] && return 0
        sleep 0.1
    done
    problem "'$2' is not on $3 line(s) of $(basename "$1") after $4 s"
    return 1
}

if wanted power_cut; then
    # The unit loses its power in the software payload: unbound, and bound again a second later
    # in its boot code (its software image no longer checks). The update that met the cut fails;
    # the next one finds the unit in its boot code and updates it, and reads every payload back.
    start_unit unit dummy_udc.0 --power-cut-at 3700:1000
    update /tmp/update.out
    expect_status $status 3 "lumo-update when the power goes"
    wait_for_line /tmp/unit.err "power back; boot code" 1 10
    wait_for_line /tmp/unit.err "gadget: power back: the controller is bound again" 1 10
    for _ in $(seq 100); do
        device_of unit >/dev/null && break
        sleep 0.1
    done
    update /tmp/again.out --verify
    expect_status $status 0 "lumo-update after the power cut"
    expect_text /tmp/again.out "$success_text"
    expect_text /root/TQUpdate.log "USB found Vantor Plus Display(2), Boot Ver. 7.11"
    stop_unit unit
    expect_dump_is_the_payloads unit
    finish power_cut
fi

if wanted station; then
    # lumo-update --watch with the gadget bound, updated, left bound for a while (not updated
    # again), unbound, and bound again (updated again). No udev here: the bus is listed.
    rm -f /root/TQUpdate.log
    lumo-update --watch >/tmp/station.out 2>&1 &
    station=$!
    start_unit unit dummy_udc.0 &&
        wait_for_line /tmp/station.out ": updated  $success_text" 1 300
    sleep 3
    stop_unit unit
    wait_for_line /tmp/station.out ": left" 1 10
    start_unit unit dummy_udc.0 &&
        wait_for_line /tmp/station.out ": updated  $success_text" 2 300
    kill -INT $station
    wait $station
    expect_status $? 0 "lumo-update --watch"
    stop_unit unit
    [ "$(grep -c ': arrived$' /tmp/station.out)" -eq 2 ] ||
        problem "the unit did not arrive exactly twice"
    expect_text /tmp/station.out "Station: 2 attempts, 2 updated, 0 failed"
    [ "$(grep -cF "$success_text" /root/TQUpdate.log)" -eq 2 ] ||
        problem "the log does not hold exactly two updates"
    finish station
fi

if wanted simulator; then
    # The same update over the simulator transport, for comparison (a figure, not a test).
    export LUMO_SIM_DIR=/tmp/units
    mkdir -m 700 -p $LUMO_SIM_DIR
    cpu_before=$(children_cpu)
    display-unit-sim >/tmp/sim.out 2>/tmp/sim.err &
    sim=$!
    sleep 1
    started=$(now)
    update /tmp/update.out
    elapsed=$(($(now) - started))
    cpu_updated=$(children_cpu)
    kill -TERM $sim
    wait $sim
    unset LUMO_SIM_DIR
    echo "figure: simulator transport: the update (exit $status) in $((elapsed / 100)).$((elapsed % 100 / 10)) s"
    # The same update makes as many exchanges as over USB.
    cpu_figure "simulator transport" "${exchanges:-0}" $((cpu_updated - cpu_before)) \
        $(($(children_cpu) - cpu_updated))
fi

echo "$passed passed, $failed failed"
