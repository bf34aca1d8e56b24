#!/usr/bin/env bash
# Screenshot of the window after an unattended session on the simulator: an image that is
# refused (red rows), one that is flashed (progress in blue, success in green), a last scan.
# Builds nothing. Usage: tools/screenshot.sh [BUILD_DIR]   (default build/debug)
# Writes build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/debug}
exe=$dir/src/gui/tavelin
refused=$dir/samples/tern_v1.1.bin
accepted=$dir/samples/tern_v1.3.bin
out=build/screenshot.png
for f in "$exe" "$refused" "$accepted"; do
    [ -e "$f" ] || { echo "screenshot: $f is missing; build $dir first" >&2; exit 1; }
done
mkdir -p build
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# The program prints "demo: done" once the last scan has ended; the picture is taken then.
xvfb-run -a -s "-screen 0 1280x960x24" bash -c '
    "$1" --simulate --demo-script "$2" --demo-script "$3" >"$4" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q "demo: done" "$4" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    sleep 1
    import -window root "$5"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
' screenshot "$exe" "$refused" "$accepted" "$log" "$out"
grep -q "demo: done" "$log" || { echo "screenshot: the demo did not finish:" >&2; cat "$log" >&2; exit 1; }
echo "screenshot: $out"
