#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# USB end-to-end test: boots a Debian kernel in QEMU with a busybox initramfs in which our
# gadget program presents a simulated controller through dummy_hcd + FunctionFS, and
# tavelin-cli finds and updates it through the kernel's USB host stack and libusb.
#
#   run_e2e.sh --work DIR --gadget PATH --cli PATH --samples DIR --rules FILE --probe PATH
#              [--usbdump PATH]
#
# Exit codes: 0 pass, 1 fail, 77 skipped (prerequisites cannot be had).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work="" gadget="" cli="" samples="" usbdump="" rules="" probe=""
timeout_s=${E2E_TIMEOUT_S:-240}
while [ $# -gt 0 ]; do
    case "$1" in
    --work) work=$2; shift 2 ;;
    --gadget) gadget=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --samples) samples=$2; shift 2 ;;
    --usbdump) usbdump=$2; shift 2 ;;
    --rules) rules=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 1 ;;
    esac
done
[ -n "$work" ] && [ -x "$gadget" ] || { echo "need --work and an executable --gadget" >&2; exit 1; }
if [ -z "$cli" ]; then
    echo "e2e-usb: SKIP: tavelin-cli was built without the libusb backend" >&2
    exit 77
fi
[ -x "$cli" ] && [ -f "$samples/tern_v1.3.bin" ] && [ -f "$samples/tern_v1.1.bin" ] ||
    { echo "tavelin-cli or the sample images are missing ($cli, $samples)" >&2; exit 1; }
[ -f "$rules" ] && [ -x "$probe" ] ||
    { echo "the package's udev rules or probe are missing ($rules, $probe)" >&2; exit 1; }

t0=$(date +%s)
log() { echo "e2e-usb [$(($(date +%s) - t0)) s]: $*"; }

kroot=$(bash "$here/setup.sh" "$work")
rc=$?
[ $rc -eq 0 ] || exit $rc
log "prerequisites ready, kernel tree $kroot"

# The same ids the gadget program uses (tests/e2e-usb/gadget/gadget_ids.h).
gadget_vid=1209 app_pid=0001 bl_pid=0002

kver=$(ls "$kroot/lib/modules" | head -n1)
vmlinuz=$(ls "$kroot"/boot/vmlinuz-* | head -n1)
moddir="$kroot/lib/modules/$kver"
[ -f "$vmlinuz" ] && [ -d "$moddir" ] || { echo "kernel tree incomplete in $kroot" >&2; exit 77; }

root="$work/initramfs"
rm -rf "$root"
mkdir -p "$root"/{bin,sbin,etc,proc,sys,dev,run,tmp,modules,samples,lib/systemd,usr/lib/udev/rules.d}

# Modules: the ones named here plus everything they depend on, dependencies first.
# shellcheck source=tests/e2e-usb/initramfs.sh
source "$here/initramfs.sh"
index_modules "$moddir"
# usbmon records the updates; the virtio and 9p modules mount the share the captures leave by.
# xhci_pci, after dummy_hcd so that the controllers keep buses 1 and 2, carries QEMU's emulated
# serial adapter: a vendor-specific device that is no controller, which the rules must not tag.
for m in dummy_hcd libcomposite usb_f_fs usbmon virtio_pci 9pnet_virtio 9p xhci_pci; do
    add_module "$m" || exit 77
done

cp "$(command -v busybox)" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
copy_with_libs "$(command -v udevadm)" bin/udevadm
ln -s ../../bin/udevadm "$root/lib/systemd/systemd-udevd"
ln -s udevadm "$root/bin/udevd"
copy_with_libs "$gadget" bin/tavelin-e2e-gadget
cp "$here/guest/init.sh" "$root/init"
chmod +x "$root/init"

# The package's udev rules and probe where the package puts them; this udevd looks for
# programs in /lib/udev, which is /usr/lib/udev on Debian.
cp "$rules" "$root/usr/lib/udev/rules.d/70-tavelin.rules"
copy_with_libs "$probe" usr/lib/udev/tavelin-udev-probe
ln -s ../usr/lib/udev "$root/lib/udev"

copy_with_libs "$cli" bin/tavelin-cli
copy_with_libs "$(command -v tcpdump)" bin/tcpdump
# tcpdump drops its privileges to a user it looks up, even to root. The CLI runs as tester, a
# normal user in plugdev, the group the rules give the controllers to.
printf '%s\n' 'root:x:0:0:root:/:/bin/sh' 'tester:x:1000:1000:tester:/tmp:/bin/sh' >"$root/etc/passwd"
printf '%s\n' 'root:x:0:' 'plugdev:x:46:tester' 'tester:x:1000:' >"$root/etc/group"
[ -n "$usbdump" ] && copy_with_libs "$usbdump" bin/tavelin-e2e-usbdump
cp "$samples/tern_v1.3.bin" "$samples/tern_v1.1.bin" "$root/samples/"

cat >"$root/etc/e2e.conf" <<EOF
GADGET_VID=$gadget_vid
APP_PID=$app_pid
BL_PID=$bl_pid
OLD_IMAGE=/samples/tern_v1.1.bin
NEW_IMAGE=/samples/tern_v1.3.bin
EXPECT_BEFORE="Tern V1.2"
EXPECT_AFTER="Tern V1.3"
EXPECT_BOOTLOADER="Unknown device0"
SERIAL1=E2E-9R31-0001
SERIAL2=E2E-9R31-0002
SLOW_RESTART_MS=10000
CLI_FLAGS="${E2E_CLI_FLAGS:-}"
EOF

# The guest writes its usbmon captures here, shared with it over 9p.
captures="$work/captures"
rm -rf "$captures"
mkdir -p "$captures"

initrd="$work/initrd.gz"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$initrd" || exit 1
log "initramfs $(du -h "$initrd" | cut -f1) with modules: $(tr '\n' ' ' <"$root/modules/order") "

# KVM only when it really works: on some machines /dev/kvm is present and writable while the CPU
# offers no virtualisation, and a guest started with it then hangs without a word.
kvm_unusable_reason() {
    if [ ! -r /dev/kvm ] || [ ! -w /dev/kvm ]; then echo "no readable and writable /dev/kvm"; return; fi
    if ! grep -qwE 'vmx|svm' /proc/cpuinfo; then echo "the CPU shows no vmx/svm flag"; return; fi
    if ! echo quit | timeout -k 2 15 qemu-system-x86_64 -accel kvm -machine none -nodefaults \
        -no-user-config -display none -monitor stdio >/dev/null 2>&1; then
        echo "QEMU could not start with -accel kvm"
    fi
}
case "${E2E_ACCEL:-auto}" in
tcg) accel=(-accel tcg) why="E2E_ACCEL=tcg" ;;
kvm) accel=(-accel kvm) why="E2E_ACCEL=kvm" ;;
*)
    why=$(kvm_unusable_reason)
    if [ -n "$why" ]; then accel=(-accel tcg) why="KVM not used: $why"; else
        accel=(-accel kvm) why="KVM probe passed"
    fi
    ;;
esac
console="$work/console.log"
log "booting $(basename "$vmlinuz") under ${accel[*]} ($why), time-out ${timeout_s} s"
timeout --foreground -k 5 "$timeout_s" qemu-system-x86_64 "${accel[@]}" -m 1024 -smp 1 \
    -display none -no-reboot -monitor none -serial stdio \
    -kernel "$vmlinuz" -initrd "$initrd" \
    -device qemu-xhci,id=xhci -chardev file,id=adapter,path=/dev/null -device usb-serial,bus=xhci.0,chardev=adapter \
    -virtfs "local,path=$captures,mount_tag=captures,security_model=none" \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 rdinit=/init" </dev/null |
    tee "$console"
qrc=${PIPESTATUS[0]}
log "guest ended (qemu exit $qrc), console log in $console"

if ! grep -q '^E2E-RESULT: PASS' "$console"; then
    [ "$qrc" -eq 124 ] && log "FAIL: guest did not finish within ${timeout_s} s"
    grep '^E2E-RESULT:' "$console" || log "FAIL: no result line from the guest"
    exit 1
fi

# explain on what the kernel recorded, captures Tavelin did not write.
bash "$here/check_captures.sh" "$cli" "$captures" || exit 1
log "PASS (the usbmon captures, and what explain makes of them, in $captures)"
exit 0
