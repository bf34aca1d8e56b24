#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# How long a real-clock update of a 1 MiB image takes under wine64, for tavelin-cli.exe and for
# Tavelin.exe (driven by its demonstration, as tools/screenshot-windows.sh drives it), on the
# simulator with its default timing. Each program also updates the 16 KiB sample; the
# difference of the two runs is what the extra blocks cost, free of what a run spends around
# its passes (Wine's start, the 7 s restart wait, the demonstration's pauses). Builds nothing;
# takes about three minutes a program and wants an idle machine.
#   tools/time-windows-update.sh [--gui-only] [BUILD_DIR] [OTHER_TAVELIN_EXE...]
#   BUILD_DIR           an x86_64 Windows build (default build/win64-release)
#   OTHER_TAVELIN_EXE   more window programs to time the same way (an older build, say)
set -euo pipefail
cd "$(dirname "$0")/.."
gui_only=false
if [ "${1:-}" = --gui-only ]; then
    gui_only=true
    shift
fi
dir=${1:-build/win64-release}
[ $# -gt 0 ] && shift
cli=$dir/src/cli/tavelin-cli.exe
small=$dir/samples/tern_v1.3.bin
for f in "$cli" "$dir/src/gui/win32/Tavelin.exe" "$small"; do
    [ -e "$f" ] || { echo "time-windows-update: $f is missing; build $dir first" >&2; exit 1; }
done
prefix=$PWD/$dir/wineprefix-timing
work=$(mktemp -d)
trap 'rm -rf "$work"; WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT

# The sample padded to 1 MiB keeps its identity block; the controller holds exactly 1 MiB.
big=$work/tern_1mib.bin
cp "$small" "$big"
truncate -s 1M "$big"
scenario=$work/real_1mib.json
echo '{"devices": [{"flash_size": 1048576}], "clock": "real"}' >"$scenario"

cmake/wine-run.sh "$prefix" "$cli" --version >/dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all

seconds_since() { echo "$(date +%s.%N) - $1" | bc; }

time_cli() {
    local start out
    start=$(date +%s.%N)
    out=$(/usr/lib/wine/wine64 "$cli" --simulate "$scenario" update "$1" 2>&1)
    grep -q "Update Bin Done!" <<<"$out" || { echo "$out" >&2; exit 1; }
    seconds_since "$start"
}

# The demonstration prints "demo: done" after its last scan; the program is ended then.
time_gui() {
    local start log=$work/gui.log
    start=$(date +%s.%N)
    # shellcheck disable=SC2016
    xvfb-run -a -s "-screen 0 1280x960x24" bash -c '
        source tools/lib/screen-wait.sh
        /usr/lib/wine/wine64 explorer /desktop=Timing,1280x960 "$1" --simulate "$2" \
            --demo-script "$3" >"$4" 2>&1 &
        pid=$!
        wait_for_demo "$4" "$pid" 600 || true
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    ' timing "$1" "$scenario" "$2" "$log"
    grep -q "demo: done" "$log" || { cat "$log" >&2; exit 1; }
    seconds_since "$start"
}

report() {
    local name=$1 small_s=$2 big_s=$3
    printf '%-28s 16 KiB %7.1f s   1 MiB %7.1f s   difference %7.1f s\n' "$name" "$small_s" \
        "$big_s" "$(echo "$big_s - $small_s" | bc)"
}

if ! $gui_only; then
    report tavelin-cli.exe "$(time_cli "$small")" "$(time_cli "$big")"
fi
for exe in "$dir/src/gui/win32/Tavelin.exe" "$@"; do
    report "$(basename "$(dirname "$exe")")/$(basename "$exe")" "$(time_gui "$exe" "$small")" \
        "$(time_gui "$exe" "$big")"
done
