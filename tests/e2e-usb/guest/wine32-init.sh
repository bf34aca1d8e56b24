#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# /init of the guest that runs the 32-bit Windows programs: mounts the host's root (read-only,
# over 9p) with fresh /tmp, /run and device file systems on top, and runs /guest/run.sh there
# in a chroot, where the host's 32-bit Wine is installed. Always powers off.

export PATH=/bin:/sbin
/bin/busybox --install -s /bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

# What run.sh would have printed last, so the host sees why the guest gave up.
give_up() {
    echo "GUEST-FAIL: $*"
    poweroff -f
    sleep 5
}

for m in $(cat /modules/order); do
    insmod "/modules/$m.ko" || give_up "insmod $m"
done

host=/host
mkdir -p "$host"
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=loose hostroot "$host" ||
    give_up "cannot mount the host's root"
mount -t proc proc "$host/proc"
mount -t sysfs sysfs "$host/sys"
mount -t devtmpfs devtmpfs "$host/dev"
mkdir -p "$host/dev/shm" "$host/dev/pts"
mount -t tmpfs tmpfs "$host/dev/shm"
mount -t devpts devpts "$host/dev/pts"
# The Wine prefix alone takes about 600 MB.
mount -t tmpfs -o size=1500m tmpfs "$host/tmp" || give_up "cannot mount /tmp"
mount -t tmpfs tmpfs "$host/run"

# The host's /tmp is hidden under the new one: the scripts travel in the initramfs.
cp -r /guest "$host/tmp/guest"
echo "GUEST: up at $(cut -d' ' -f1 /proc/uptime) s, kernel $(uname -r)"
# A UTF-8 locale, or Wine cannot give non-ASCII file names to the host's file system.
chroot "$host" /usr/bin/env -i HOME=/tmp/home PATH=/usr/bin:/bin LANG=C.UTF-8 /bin/sh /tmp/guest/run.sh
echo "GUEST: chroot ended with $? at $(cut -d' ' -f1 /proc/uptime) s"
sync
poweroff -f
sleep 5
