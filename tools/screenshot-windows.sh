#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Screenshot of Tavelin.exe under wine64 after an unattended session on the simulator: an
# image that is refused (red rows), one that is flashed (progress in blue, success in green),
# a last scan. Wine's virtual desktop draws the window's frame and caption as Windows would.
# Builds nothing. Usage:
#   tools/screenshot-windows.sh [--geometry WxH] [--dpi N] [--output FILE] [BUILD_DIR]
#   --geometry WxH  the desktop's size (default 1280x960)
#   --dpi N         the screen's scale in dpi: 96 is 100 %, 120 is 125 %, 144 is 150 % (default 96)
#   --output FILE   where the picture goes (default build/screenshot-windows.png)
#   BUILD_DIR       an x86_64 Windows build, default build/win64-release
# Runs in a Wine prefix of its own (BUILD_DIR/wineprefix-screenshot), so that the scale set
# here reaches no test.
set -euo pipefail
cd "$(dirname "$0")/.."
geometry=1280x960
dpi=96
out=build/screenshot-windows.png
while [ $# -gt 0 ]; do
    case $1 in
        --geometry | --dpi | --output)
            [ $# -ge 2 ] || { echo "screenshot-windows: $1 needs a value" >&2; exit 2; }
            case $1 in
                --geometry) geometry=$2 ;;
                --dpi) dpi=$2 ;;
                --output) out=$2 ;;
            esac
            shift 2
            ;;
        -*) echo "screenshot-windows: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[[ $geometry =~ ^[0-9]+x[0-9]+$ ]] || { echo "screenshot-windows: --geometry wants WxH, not $geometry" >&2; exit 2; }
[[ $dpi =~ ^[1-9][0-9]*$ ]] && [ "$dpi" -ge 48 ] && [ "$dpi" -le 480 ] ||
    { echo "screenshot-windows: --dpi wants a number from 48 to 480, not $dpi" >&2; exit 2; }
dir=${1:-build/win64-release}
exe=$dir/src/gui/win32/Tavelin.exe
refused=$dir/samples/tern_v1.1.bin
accepted=$dir/samples/tern_v1.3.bin
for f in "$exe" "$refused" "$accepted"; do
    [ -e "$f" ] || { echo "screenshot-windows: $f is missing; build $dir first" >&2; exit 1; }
done
prefix=$PWD/$dir/wineprefix-screenshot
# The prefix and its server, made as the tests make them, at the scale asked for.
TAVELIN_WINE_DPI=$dpi cmake/wine-run.sh "$prefix" "$dir/src/cli/tavelin-cli.exe" --version >/dev/null
mkdir -p "$(dirname "$out")"
log=$(mktemp)
trap 'rm -f "$log"; WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT

# The program prints "demo: done" once the last scan has ended; the picture is taken then.
# shellcheck disable=SC2016
WINEPREFIX=$prefix WINEDEBUG=-all xvfb-run -a -s "-screen 0 ${geometry}x24" bash -c '
    source tools/lib/screen-wait.sh
    /usr/lib/wine/wine64 explorer "/desktop=Tavelin-$1,$1" "$2" --simulate \
        --demo-script "$3" --demo-script "$4" >"$5" 2>&1 &
    pid=$!
    wait_for_demo "$5" "$pid" 180 || true
    capture_still_screen "$6" 5
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' screenshot "$geometry" "$exe" "$refused" "$accepted" "$log" "$out"
grep -q "demo: done" "$log" || { echo "screenshot-windows: the demo did not finish:" >&2; cat "$log" >&2; exit 1; }
echo "screenshot-windows: $out ($geometry, $dpi dpi)"
