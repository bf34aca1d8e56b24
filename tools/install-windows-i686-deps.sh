#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs, when missing, what tools/run-windows-i686.sh needs: Debian's 32-bit Wine (the i386
# architecture added to dpkg first), QEMU, busybox and cpio for the guest, and Xvfb for its
# virtual screen. Quiet when everything is there.
set -euo pipefail
# shellcheck source=tools/install-packages.sh
source "$(dirname "$0")/install-packages.sh"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" -eq 0 ] || { echo "dpkg lacks the i386 architecture; run as root." >&2; exit 1; }
    # install_packages below updates the package lists, which then include i386.
    dpkg --add-architecture i386
fi
install_packages wine32 qemu-system-x86 busybox-static cpio xvfb xauth
