#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# /init of the test guest: loads the gadget stack, starts udevd and the simulated controller
# behind dummy_hcd, drives tavelin-cli against it through the kernel's USB host stack, and
# prints one "E2E-RESULT:" line the host script looks for. Always powers off.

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
    say "gadget log:"
    sed 's/^/E2E-GADGET: /' /tmp/gadget.log
    say "dmesg (USB):"
    dmesg | grep -E 'usb [0-9]|dummy|gadget|configfs|functionfs' | sed 's/^/E2E-DMESG: /'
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
    insmod "/modules/$m.ko" || fail "insmod $m"
done
mount -t configfs none /sys/kernel/config || fail "mount configfs"
say "gadget stack loaded at $(uptime_s) s: $(tr '\n' ' ' </modules/order)"

mkdir -p /run/udev /etc/udev/rules.d
/bin/udevd --daemon --resolve-names=never || fail "udevd did not start"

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

# Whether the kernel lists a device with our vendor and the given product id now.
present() {
    for d in /sys/bus/usb/devices/*; do
        [ -f "$d/idVendor" ] || continue
        [ "$(cat "$d/idVendor")" = "$GADGET_VID" ] && [ "$(cat "$d/idProduct")" = "$1" ] && return 0
    done
    return 1
}

/bin/tavelin-e2e-gadget --ready-file /run/gadget.ready >/tmp/gadget.log 2>&1 &
gadget_pid=$!
wait_for 30 test -e /run/gadget.ready || {
    cat /tmp/gadget.log
    fail "gadget did not come up"
}
wait_for 30 present "$APP_PID" || fail "kernel did not enumerate the controller in application mode"
udevadm settle -t 10
say "controller enumerated in application mode at $(uptime_s) s"

# Runs the command line tool, echoing its output with a prefix; $out and $rc hold the result.
cli() {
    say "\$ tavelin-cli $*"
    # shellcheck disable=SC2086 # CLI_FLAGS holds zero or more options
    out=$(/bin/tavelin-cli $CLI_FLAGS "$@" 2>&1)
    rc=$?
    echo "$out" | sed 's/^/E2E-CLI: /'
    say "exit code $rc"
}

run_cli_steps() {
    cli list
    [ "$rc" -eq 0 ] || fail "list exited $rc"
    echo "$out" | grep -q "$EXPECT_BEFORE" || fail "list does not show $EXPECT_BEFORE"

    cli check "$OLD_IMAGE"
    [ "$rc" -eq 3 ] || fail "check of an older image exited $rc, expected 3"

    start=$(uptime_s)
    cli update "$NEW_IMAGE"
    say "update took $start .. $(uptime_s) s"
    [ "$rc" -eq 0 ] || fail "update exited $rc"
    echo "$out" | grep -q "Update Bin Done!" || fail "update did not end in Update Bin Done!"

    # The controller resets into its new firmware after the update: wait for it to come back.
    wait_for 30 present "$APP_PID" || fail "controller did not come back in application mode"
    udevadm settle -t 10
    cli list
    [ "$rc" -eq 0 ] || fail "list after the update exited $rc"
    echo "$out" | grep -q "$EXPECT_AFTER" || fail "list after the update does not show $EXPECT_AFTER"
}

run_cli_steps

# Both modes must have been enumerated by the kernel, as its log shows.
dmesg | grep -q "idVendor=$GADGET_VID, idProduct=$APP_PID" || fail "no enumeration of application mode in dmesg"
dmesg | grep -q "idVendor=$GADGET_VID, idProduct=$BL_PID" || fail "no enumeration of bootloader mode in dmesg"
# The simulated controller must not have seen a request the chip would drop or refuse.
grep -q "protocol violation" /tmp/gadget.log && fail "the controller saw protocol violations"
grep -q "refused after its data stage" /tmp/gadget.log && fail "the controller refused a write"
kill "$gadget_pid" 2>/dev/null
finish PASS
