#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Screenshot of the window after an unattended session on the simulator: an image that is
# refused (red rows), one that is flashed (progress in blue, success in green), a last scan.
# The screen has a window manager (openbox), so the picture shows the window as a user meets
# it: frame, title bar and close box included.
# Builds nothing. Usage: tools/screenshot.sh [--geometry WxH] [BUILD_DIR]
#   --geometry WxH  the screen's size (default 1280x960), e.g. 1024x768 for a small laptop
#   BUILD_DIR       default build/debug
# Writes build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
geometry=1280x960
while [ $# -gt 0 ]; do
    case $1 in
        --geometry)
            [ $# -ge 2 ] || { echo "screenshot: --geometry needs WxH" >&2; exit 2; }
            geometry=$2
            shift 2
            ;;
        -*) echo "screenshot: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[[ $geometry =~ ^[0-9]+x[0-9]+$ ]] || { echo "screenshot: --geometry wants WxH, not $geometry" >&2; exit 2; }
dir=${1:-build/debug}
exe=$dir/src/gui/qt/tavelin
refused=$dir/samples/tern_v1.1.bin
accepted=$dir/samples/tern_v1.3.bin
out=build/screenshot.png
for f in "$exe" "$refused" "$accepted"; do
    [ -e "$f" ] || { echo "screenshot: $f is missing; build $dir first" >&2; exit 1; }
done
command -v openbox >/dev/null || { echo "screenshot: openbox is missing; run tools/install-deps.sh" >&2; exit 1; }
mkdir -p build
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# The program prints "demo: done" once the last scan has ended; the picture is taken then.
# The inner script expands its own arguments, hence the single quotes.
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 ${geometry}x24" bash -c '
    source tools/lib/screen-wait.sh
    openbox >/dev/null 2>&1 &
    wm=$!
    wait_for_window_manager 10 || { kill "$wm" 2>/dev/null; exit 1; }
    "$1" --simulate --demo-script "$2" --demo-script "$3" >"$4" 2>&1 &
    pid=$!
    wait_for_demo "$4" "$pid" 120 || true
    capture_still_screen "$5" 5
    kill "$pid" "$wm" 2>/dev/null || true
    wait "$pid" "$wm" 2>/dev/null || true
' screenshot "$exe" "$refused" "$accepted" "$log" "$out"
grep -q "demo: done" "$log" || { echo "screenshot: the demo did not finish:" >&2; cat "$log" >&2; exit 1; }
echo "screenshot: $out ($geometry)"
