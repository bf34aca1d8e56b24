#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian 12 packages Tavelin needs to build, test and run, when missing.
set -euo pipefail
# shellcheck source=tools/install-packages.sh
source "$(dirname "$0")/install-packages.sh"
packages=(
    build-essential cmake ninja-build pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libcli11-dev libusb-1.0-0-dev
    qt6-base-dev libgl-dev xvfb xauth x11-utils imagemagick fonts-arphic-ukai openbox
    tshark clang clang-format clang-tidy shellcheck python3
    scdoc file lintian man-db ccache desktop-file-utils appstream zsh fish
)
install_packages "${packages[@]}"
