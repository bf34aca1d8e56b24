#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs, when missing, the Debian 12 packages of the Windows builds: the mingw-w64 cross
# compilers (posix threads, for std::thread) with windres, wine64 and a virtual X screen to run
# the x86_64 tests (the window's tests open real windows), and makensis, zip and unzip for the
# Windows download (tools/package-windows.sh).
set -euo pipefail
# shellcheck source=tools/install-packages.sh
source "$(dirname "$0")/install-packages.sh"
packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools wine64
    xvfb xauth nsis zip unzip)
install_packages "${packages[@]}"
