#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# /init of the test guest: loads the gadget stack, starts udevd and two simulated controllers
# behind dummy_hcd (one UDC each, so two ports), drives tavelin-cli against them through the
# kernel's USB host stack, and prints one "E2E-RESULT:" line the host script looks for. Always
# powers off.

export PATH=/bin:/sbin:/usr/bin:/usr/sbin
/bin/busybox --install -s /bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /run /tmp /dev/ffs
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp

. /etc/e2e.conf

say() { echo "E2E: $*"; }
usbdump() {
    [ -x /bin/tavelin-e2e-usbdump ] || return 0
    say "the bus as plain libusb sees it:"
    /bin/tavelin-e2e-usbdump 2>&1 | sed 's/^/E2E-USB: /'
}
finish() {
    [ "$1" = PASS ] || usbdump
    [ -n "${capture_pid:-}" ] && capture_stop
    for n in 1 2; do
        say "gadget $n log:"
        sed "s/^/E2E-GADGET$n: /" "/tmp/gadget$n.log"
    done
    say "dmesg (USB):"
    dmesg | grep -E 'usb [0-9]|usb[0-9]|xhci|dummy|gadget|configfs|functionfs' | sed 's/^/E2E-DMESG: /'
    if [ "$1" = PASS ]; then
        echo "E2E-RESULT: PASS"
    else
        echo "E2E-RESULT: FAIL: $2"
    fi
    sync
    poweroff -f
    sleep 5
}
fail() { finish FAIL "$*"; }
uptime_s() { cut -d' ' -f1 /proc/uptime; }

say "guest up at $(uptime_s) s, kernel $(uname -r)"

for m in $(cat /modules/order); do
    args=""
    # Two UDCs, each with its own host controller: two buses, so two different ports.
    [ "$m" = dummy_hcd ] && args="num=2"
    # shellcheck disable=SC2086 # args holds zero or one module parameter
    insmod "/modules/$m.ko" $args || fail "insmod $m $args"
done
mount -t configfs none /sys/kernel/config || fail "mount configfs"
mkdir -p /captures
mount -t 9p -o trans=virtio,version=9p2000.L captures /captures || fail "mount the captures share"
say "gadget stack loaded at $(uptime_s) s: $(tr '\n' ' ' </modules/order)"

mkdir -p /run/udev /etc/udev/rules.d
# Names resolved: the package's rules give the controllers to the group plugdev.
/bin/udevd --daemon || fail "udevd did not start"
# The devices already present (QEMU's serial adapter) get their events again under the rules.
udevadm trigger --subsystem-match=usb

# Waits up to $1 seconds for a command to succeed; 0 when it did.
wait_for() {
    limit=$1
    shift
    i=0
    while [ "$i" -lt "$((limit * 10))" ]; do
        "$@" && return 0
        usleep 100000
        i=$((i + 1))
    done
    return 1
}

# The kernel's name of the device with serial number $1 (bus and port chain, as "1-1"),
# empty when it is not on the bus.
sysfs_name() {
    for d in /sys/bus/usb/devices/*; do
        [ -f "$d/serial" ] && [ "$(cat "$d/serial")" = "$1" ] && basename "$d" && return 0
    done
    return 0
}
# Whether the device with serial number $1 is on the bus with product id $2.
in_mode() {
    name=$(sysfs_name "$1")
    [ -n "$name" ] && [ "$(cat "/sys/bus/usb/devices/$name/idProduct")" = "$2" ]
}
# Time at which gadget $1 last came on the bus in mode $2, empty when it never did.
on_bus_at() {
    sed -n "s/^gadget: on the bus in $2 mode at \([0-9.]*\) s$/\1/p" "/tmp/gadget$1.log" | tail -n1
}

# Access as the package's udev rules give it: udevadm info of each USB device, with its node's
# group and mode. Tagged for uaccess and given to plugdev: the controllers in the modes named
# (serial number and product id), and no other device; the serial adapter must be there and
# have been asked and declined.
check_access() {
    want="$1"
    declined=0
    for d in /sys/bus/usb/devices/*; do
        [ -f "$d/idVendor" ] || continue
        info=$(udevadm info -q property -p "$d")
        node=$(echo "$info" | sed -n 's/^DEVNAME=//p')
        tags=$(echo "$info" | sed -n 's/^TAGS=//p')
        mode=$(echo "$info" | sed -n 's/^TAVELIN_CONTROLLER_MODE=//p')
        serial=$(cat "$d/serial" 2>/dev/null)
        access=$(stat -c '%G %a' "$node")
        id="$(cat "$d/idVendor"):$(cat "$d/idProduct")"
        say "udev: $(basename "$d") $id serial '$serial' tags '$tags' mode '$mode' node $node $access"
        case " $want " in
        *" $serial:$(cat "$d/idProduct") "*)
            case "$tags" in *:uaccess:*) ;; *)
                echo "$info" | sed 's/^/E2E-UDEV-INFO: /'
                fail "controller $serial ($id) is not tagged for uaccess" ;; esac
            [ "$access" = "plugdev 660" ] || fail "controller $serial ($id) node is $access, not plugdev 660"
            want=$(echo " $want " | sed "s/ $serial:$(cat "$d/idProduct") / /")
            ;;
        *)
            case "$tags" in *:uaccess:*) fail "$(basename "$d") ($id), no controller, is tagged for uaccess" ;; esac
            case "$access" in plugdev*) fail "$(basename "$d") ($id), no controller, belongs to plugdev" ;; esac
            [ "$(cat "$d/idVendor")" = 0403 ] && [ "$mode" = none ] && declined=$((declined + 1))
            ;;
        esac
    done
    [ -z "$(echo "$want" | tr -d ' ')" ] || fail "not on the bus as expected: $want"
    [ "$declined" -eq 1 ] || fail "the serial adapter was not probed and declined"
}

wait_for 30 test -e /sys/class/udc/dummy_udc.1 || fail "dummy_hcd did not create two UDCs"

# Controller 1 restarts more slowly than an update run waits for its bootloader, so its run
# fails. It is held off the bus until /run/release1 appears, so that it comes back, marked,
# exactly while the run for controller 2 waits: after that run's first scan, which would set
# it aside as already waiting, and long before its rescan.
start_gadget() {
    n=$1
    shift
    /bin/tavelin-e2e-gadget --ready-file "/run/gadget$n.ready" --name "tavelin$n" "$@" \
        >"/tmp/gadget$n.log" 2>&1 &
    wait_for 30 test -e "/run/gadget$n.ready" || {
        cat "/tmp/gadget$n.log"
        fail "gadget $n did not come up"
    }
}
start_gadget 1 --serial "$SERIAL1" --udc dummy_udc.0 --reenumerate-ms "$SLOW_RESTART_MS" \
    --hold-until /run/release1
gadget1_pid=$!
start_gadget 2 --serial "$SERIAL2" --udc dummy_udc.1
gadget2_pid=$!
wait_for 30 in_mode "$SERIAL1" "$APP_PID" || fail "kernel did not enumerate controller 1 in application mode"
wait_for 30 in_mode "$SERIAL2" "$APP_PID" || fail "kernel did not enumerate controller 2 in application mode"
udevadm settle -t 10
PORT1=$(sysfs_name "$SERIAL1")
PORT2=$(sysfs_name "$SERIAL2")
say "controllers enumerated in application mode at $(uptime_s) s: 1 on $PORT1, 2 on $PORT2"
[ "$PORT1" != "$PORT2" ] || fail "both controllers on port $PORT1"
# QEMU's serial adapter (FTDI's ids) comes up on the xHCI bus at its own pace.
wait_for 30 grep -qsx 0403 /sys/bus/usb/devices/*/idVendor || fail "the serial adapter did not enumerate"
udevadm settle -t 10
check_access "$SERIAL1:$APP_PID $SERIAL2:$APP_PID"

# Runs the command line tool as the normal user tester (in plugdev), echoing its output with a
# prefix; $out and $rc hold the result.
as_tester() { su -s /bin/sh tester -c "$*"; }
cli() {
    say "\$ tavelin-cli $*"
    out=$(as_tester /bin/tavelin-cli "$CLI_FLAGS" "$@" 2>&1)
    rc=$?
    echo "$out" | sed 's/^/E2E-CLI: /'
    say "exit code $rc"
}

# cli in the background; cli_wait collects it as cli would have.
cli_start() {
    say "\$ tavelin-cli $* (in the background)"
    (as_tester /bin/tavelin-cli "$CLI_FLAGS" "$@" >/tmp/cli.out 2>&1; echo $? >/tmp/cli.rc) &
    cli_pid=$!
}
cli_wait() {
    wait "$cli_pid"
    out=$(cat /tmp/cli.out)
    rc=$(cat /tmp/cli.rc)
    echo "$out" | sed 's/^/E2E-CLI: /'
    say "exit code $rc"
}

# The kernel's own record of an update (usbmon, every bus), a capture Tavelin did not write,
# for the host to check explain on. Recorded in /tmp and copied to the host's share when done.
capture_start() {
    capture_name=$1
    /bin/tcpdump -Z root -i usbmon0 -U -s 0 -w "/tmp/$capture_name" >"/tmp/$capture_name.tcpdump.log" 2>&1 &
    capture_pid=$!
    wait_for 30 grep -qs "listening on" "/tmp/$capture_name.tcpdump.log" || {
        cat "/tmp/$capture_name.tcpdump.log"
        capture_pid=""
        fail "tcpdump did not start listening on usbmon0"
    }
}
capture_stop() {
    kill -INT "$capture_pid"
    wait "$capture_pid"
    capture_pid=""
    sed "s/^/E2E-TCPDUMP: $capture_name: /" "/tmp/$capture_name.tcpdump.log"
    cp "/tmp/$capture_name" "/tmp/$capture_name.tcpdump.log" /captures/ || fail "cannot copy $capture_name to the host"
}

# Whether the last list showed $1 on port $2.
listed_on() { echo "$out" | grep -q "^[0-9]*  $1 .*port $2\$"; }

run_cli_steps() {
    cli list
    [ "$rc" -eq 0 ] || fail "list exited $rc"
    listed_on "$EXPECT_BEFORE" "$PORT1" || fail "list does not show $EXPECT_BEFORE on $PORT1"
    listed_on "$EXPECT_BEFORE" "$PORT2" || fail "list does not show $EXPECT_BEFORE on $PORT2"

    # The ports the program reports are the kernel's: two devices, one on each.
    cli list --json
    [ "$rc" -eq 0 ] || fail "list --json exited $rc"
    ports=$(echo "$out" | grep -o '"port":"[^"]*"' | sort | tr '\n' ' ')
    want=$(printf '"port":"%s"\n' "$PORT1" "$PORT2" | sort | tr '\n' ' ')
    [ "$ports" = "$want" ] || fail "list --json gives ports $ports, the kernel $want"

    cli check "$OLD_IMAGE" --device "$PORT1"
    [ "$rc" -eq 3 ] || fail "check of an older image exited $rc, expected 3"

    capture_start update-port1-failed.pcap
    start1=$(uptime_s)
    cli update "$NEW_IMAGE" --device "$PORT1"
    say "update of controller 1 took $start1 .. $(uptime_s) s"
    capture_stop
    [ "$rc" -eq 1 ] || fail "update of the slow controller 1 exited $rc, expected 1"
    echo "$out" | grep -q "Found 0 Target BL device FAIL" ||
        fail "update of controller 1 did not end in Found 0 Target BL device FAIL"

    capture_start update-port2.pcap
    start2=$(uptime_s)
    cli_start update "$NEW_IMAGE" --device "$PORT2"
    # Its entry is logged once the run has scanned and sent controller 2 off: the moment to let
    # controller 1 come back, 7 s before the run looks for its bootloader.
    wait_for 60 grep -q "back in bootloader mode" /tmp/gadget2.log ||
        fail "controller 2 was not sent to its bootloader"
    touch /run/release1
    say "controller 1 released at $(uptime_s) s"
    cli_wait
    say "update of controller 2 took $start2 .. $(uptime_s) s"
    [ "$rc" -eq 0 ] || fail "update of controller 2 exited $rc"
    echo "$out" | grep -q "Update Bin Done!" || fail "update of controller 2 did not end in Update Bin Done!"
    say "controller 1 back in its bootloader at $(on_bus_at 1 bootloader) s"
    grep -q "flash command" /tmp/gadget1.log && fail "controller 1 was sent flash commands"
    grep -q "flash command erase" /tmp/gadget2.log && grep -q "flash command program" /tmp/gadget2.log ||
        fail "controller 2 shows no erase and program commands"
    # The run must have found controller 1 marked and turned it away for its port.
    echo "$out" | grep -q 'ConfirmTargetDevice() FAIL i([0-9]*)rst(-2)' ||
        fail "the update of controller 2 did not turn away the marked controller 1"

    # Controller 2 resets into its new firmware; controller 1 stays in its bootloader.
    wait_for 30 in_mode "$SERIAL2" "$APP_PID" || fail "controller 2 did not come back in application mode"
    in_mode "$SERIAL1" "$BL_PID" || fail "controller 1 is not in its bootloader"
    udevadm settle -t 10
    capture_stop
    [ "$(sysfs_name "$SERIAL1")" = "$PORT1" ] && [ "$(sysfs_name "$SERIAL2")" = "$PORT2" ] ||
        fail "a controller changed ports"
    check_access "$SERIAL1:$BL_PID $SERIAL2:$APP_PID"
    cli list
    [ "$rc" -eq 0 ] || fail "list after the updates exited $rc"
    listed_on "$EXPECT_AFTER" "$PORT2" || fail "list after the updates does not show $EXPECT_AFTER on $PORT2"
    listed_on "$EXPECT_BOOTLOADER" "$PORT1" ||
        fail "list after the updates does not show $EXPECT_BOOTLOADER on $PORT1"
}

run_cli_steps

# Both modes must have been enumerated by the kernel, as its log shows.
dmesg | grep -q "idVendor=$GADGET_VID, idProduct=$APP_PID" || fail "no enumeration of application mode in dmesg"
dmesg | grep -q "idVendor=$GADGET_VID, idProduct=$BL_PID" || fail "no enumeration of bootloader mode in dmesg"
# Neither simulated controller may have seen a request the chip would drop or refuse.
for n in 1 2; do
    grep -q "protocol violation" "/tmp/gadget$n.log" && fail "controller $n saw protocol violations"
    grep -q "refused after its data stage" "/tmp/gadget$n.log" && fail "controller $n refused a write"
done
kill "$gadget1_pid" "$gadget2_pid" 2>/dev/null
finish PASS
