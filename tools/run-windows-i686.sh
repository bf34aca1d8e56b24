#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the i686 Windows build's programs under 32-bit Wine. This machine's kernel refuses
# 32-bit code, so they run in a QEMU guest on a stock Debian kernel that sees the host's root
# read-only over 9p, where Debian's 32-bit Wine is installed (the guest of the USB end-to-end
# test, tests/e2e-usb, with its kernel). In the guest: tavelin-cli.exe updates the simulated
# controller to "Update Bin Done!", each test program of test_programs runs on a virtual X
# screen, and with --installer the i686 installer is checked last on the same screen and
# prefix (tools/check-windows-installer.sh). Exit 0 when every program and check exited 0 and
# the guest reported all of them.
# Usage: tools/run-windows-i686.sh [--prepare] [--installer SETUP.exe] [BUILD_DIR]   (default
#        build/win32-release, already built); --prepare only installs the packages and fetches
#        the guest kernel, so that a later run, in the background beside other work, needs
#        neither apt nor the network; SETUP.exe is taken into the guest as it is at the start.
# TAVELIN_I686_TIMEOUT_S: the whole guest's time-out (default 2400 s), against hangs only;
# TAVELIN_I686_TESTS: the test programs to run instead of the usual ones (see test_programs).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
prepare_only=0 installer=
while [ $# -gt 0 ]; do
    case "$1" in
    --prepare) prepare_only=1; shift ;;
    --installer) installer=$(realpath -m "${2:?--installer needs an installer}"); shift 2 ;;
    *) break ;;
    esac
done
build=$(realpath -m "${1:-build/win32-release}")
work=$build/i686-guest
timeout_s=${TAVELIN_I686_TIMEOUT_S:-2400}
program_timeout_s=900
# The test programs, by their paths under tests/ (TAVELIN_I686_TESTS, blank-separated, runs
# others). Left out: cli/tavelin_cli_tests, which starts a Wine process per case (over 12
# minutes here).
test_programs=(usb/tavelin_usb_tests usb/win32/tavelin_usb_win32_tests capture/tavelin_capture_tests
    ui/tavelin_ui_tests ui/win32/tavelin_ui_win32_tests base/tavelin_base_tests
    sim/tavelin_sim_tests isp/tavelin_isp_tests app/tavelin_app_tests
    app/dialog/tavelin_dialog_tests gui/tavelin_gui_tests gui/win32/tavelin_gui_win32_tests
    gui/win32/tavelin_gui_win32_fit_tests gui/win32/tavelin_gui_win32_process_tests
    fuzz/tavelin_fuzz_replay_scenario fuzz/tavelin_fuzz_replay_image_check
    fuzz/tavelin_fuzz_replay_pcap fuzz/tavelin_fuzz_replay_ms_os_descriptors
    fuzz/tavelin_fuzz_replay_explain dialog_geometry/tavelin_dialog_geometry_tests)
if [ -n "${TAVELIN_I686_TESTS:-}" ]; then read -r -a test_programs <<<"$TAVELIN_I686_TESTS"; fi

t0=$(date +%s)
log() { echo "run-windows-i686 [$(($(date +%s) - t0)) s]: $*"; }
die() {
    echo "run-windows-i686: $*" >&2
    exit 1
}

# The guest mounts fresh file systems on these, hiding what the host keeps there.
case "$build/" in
/tmp/* | /run/* | /dev/* | /proc/* | /sys/*) die "$build is not visible in the guest: build elsewhere" ;;
esac
case "$src/" in
/tmp/* | /run/* | /dev/* | /proc/* | /sys/*) die "$src is not visible in the guest" ;;
esac

bash tools/install-windows-i686-deps.sh
kroot=$(bash tests/e2e-usb/setup.sh "$work") || die "the guest kernel cannot be had (see above)"
log "packages and guest kernel ready ($kroot)"
[ "$prepare_only" -eq 0 ] || exit 0

# shellcheck source=tools/lib/pe-machine.sh
source tools/lib/pe-machine.sh
names=() plan=()
add_program() {
    local name=$1 program=$2 arg line
    shift 2
    [ -f "$program" ] || die "$program is missing: build $build first"
    [ "$(pe_machine "$program")" = "$pe_machine_i686" ] || die "$program is not a 32-bit Windows program"
    line="run_program $name"
    for arg in "$program" "$@"; do line+=" '${arg//\'/\'\\\'\'}'"; done
    names+=("$name")
    plan+=("$line")
}
samples=$build/samples
[ -f "$samples/tern_v1.3.bin" ] || die "no sample images in $samples: build $build first"
add_program tavelin-cli "$build/src/cli/tavelin-cli.exe" --simulate update "$samples/tern_v1.3.bin"
for t in "${test_programs[@]}"; do
    add_program "${t##*/}" "$build/tests/$t.exe"
done
# Last, so that nothing the check leaves in the prefix meets a test program. $here and
# $WINEPREFIX are the guest's.
if [ -n "$installer" ]; then
    [ -f "$installer" ] || die "no installer $installer: run tools/package-windows.sh --arch i686"
    names+=(tavelin-setup)
    plan+=('run_command tavelin-setup bash "$here/check-windows-installer.sh" --arch i686'\
' --prefix "$WINEPREFIX" "$here/tavelin-setup.exe"')
fi

root=$work/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,proc,sys,dev,host,guest}
kver=$(ls "$kroot/lib/modules" | head -n1)
vmlinuz=$(ls "$kroot"/boot/vmlinuz-* | head -n1)
# shellcheck source=tests/e2e-usb/initramfs.sh
source tests/e2e-usb/initramfs.sh
index_modules "$kroot/lib/modules/$kver"
for m in virtio_pci 9pnet_virtio 9p; do
    add_module "$m" || die "the guest kernel lacks $m"
done
cp "$(command -v busybox)" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
cp tests/e2e-usb/guest/wine32-init.sh "$root/init"
chmod +x "$root/init"
cp tests/e2e-usb/guest/wine32-run.sh "$root/guest/run.sh"
# Copies, taken as they are now: both may change on the host while the guest runs.
if [ -n "$installer" ]; then
    cp "$installer" "$root/guest/tavelin-setup.exe"
    cp tools/check-windows-installer.sh "$root/guest/"
fi
command -v i686-w64-mingw32-g++ >/dev/null || die "no i686-w64-mingw32-g++: run tools/run-windows.sh first"
i686-w64-mingw32-g++ -std=c++20 -O2 -Wall -Wextra -Werror -static \
    -o "$root/guest/desktop-keeper.exe" tests/e2e-usb/guest/desktop_keeper.cpp
names+=(desktop-keeper)
{
    echo "PROGRAM_TIMEOUT_S=$program_timeout_s"
    printf '%s\n' "${plan[@]}"
} >"$root/guest/plan.sh"
initrd=$work/initrd.gz
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$initrd"
log "initramfs $(du -h "$initrd" | cut -f1) with modules: $(tr '\n' ' ' <"$root/modules/order")"

# SMAP off: with it, the guest kernel kills every 32-bit Wine process with an oops.
console=$work/console.log
log "booting $(basename "$vmlinuz") under TCG, time-out $timeout_s s"
set +e
timeout --foreground -k 5 "$timeout_s" qemu-system-x86_64 -accel tcg -cpu max,-smap -m 2048 \
    -smp 1 -display none -no-reboot -nodefaults -monitor none -serial stdio \
    -kernel "$vmlinuz" -initrd "$initrd" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 rdinit=/init" </dev/null |
    sed -u 's/\r$//' | tee "$console"
qrc=${PIPESTATUS[0]}
set -e
log "guest ended (qemu exit $qrc), console log in $console"

failed=()
for name in "${names[@]}"; do
    rc=$(sed -n "s/^GUEST-EXIT: $name \([0-9]*\)$/\1/p" "$console" | tail -n1)
    if [ -z "$rc" ]; then
        failed+=("$name (no report)")
    elif [ "$rc" != 0 ]; then
        failed+=("$name (exit $rc)")
    fi
done
grep -q "^GUEST-OUT: tavelin-cli: .*Update Bin Done!" "$console" ||
    failed+=("tavelin-cli (no \"Update Bin Done!\")")
grep -q '^GUEST-DONE$' "$console" || failed+=("the guest (did not finish, qemu exit $qrc)")
if [ ${#failed[@]} -gt 0 ]; then
    printf 'run-windows-i686: FAIL: %s\n' "${failed[@]}" >&2
    exit 1
fi
log "all ${#names[@]} i686 programs passed under 32-bit Wine: ${names[*]}"
