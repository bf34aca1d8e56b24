#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows builds from this tree: i686 Release with its test programs (compiled and linked,
# warning-free; this machine cannot run 32-bit programs, so they are not run here) and x86_64
# Release, whose whole test suite runs under wine64 through CTest on a virtual X screen (the
# window tests open real windows), then tavelin-cli.exe updates the simulated controller under
# Wine. Both builds are what tools/package-windows.sh packages.
# Usage: tools/run-windows.sh [i686|x86_64]   (builds in build/win32-release and
#        build/win64-release; i686 builds that one only, x86_64 the other with its tests, which
#        need the i686 build for one check)
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-both}
case "$which" in
i686 | x86_64 | both) ;;
*) echo "usage: tools/run-windows.sh [i686|x86_64]" >&2; exit 2 ;;
esac
# shellcheck source=tools/lib/jobs.sh
source tools/lib/jobs.sh
jobs=$(tavelin_jobs run-windows)
bash tools/install-windows-deps.sh
common=(-G Ninja -DTAVELIN_WERROR=ON -DTAVELIN_BENCH=OFF -DTAVELIN_GUI=ON)

win32=build/win32-release
if [ "$which" != x86_64 ]; then
    cmake -S . -B "$win32" "${common[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake >/dev/null
    cmake --build "$win32" -j "$jobs"
    [ "$which" = both ] || exit 0
fi

win64=build/win64-release
cmake -S . -B "$win64" "${common[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake >/dev/null
export WINEPREFIX=$PWD/$win64/wineprefix
# The persistent server started by the test runs is ended however this script ends.
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
cmake --build "$win64" -j "$jobs"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$win64" --output-on-failure -j "$jobs"

# The guard against wine64 silently "running" a 32-bit program must hold.
if cmake/wine-run.sh "$WINEPREFIX" "$win32/src/cli/tavelin-cli.exe" --help >/dev/null 2>&1; then
    echo "run-windows: the Wine runner accepted a 32-bit program" >&2
    exit 1
fi

out=$(cmake/wine-run.sh "$WINEPREFIX" "$win64/src/cli/tavelin-cli.exe" --simulate update \
    "$win64/samples/tern_v1.3.bin")
echo "$out"
grep -q "Update Bin Done!" <<<"$out" || { echo "run-windows: no \"Update Bin Done!\"" >&2; exit 1; }
echo "Windows builds and tests done"
