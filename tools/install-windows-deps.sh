#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs, when missing, the Debian 12 packages of the Windows builds: the mingw-w64 cross
# compilers (posix threads, for std::thread) with windres, wine64 and a virtual X screen to run
# the x86_64 tests (the window's tests open real windows), and makensis, zip and unzip for the
# Windows download (tools/package-windows.sh).
set -euo pipefail
packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools wine64
    xvfb xauth nsis zip unzip)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}; run as root or install them with apt-get." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
