#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# CTest's cross-compiling emulator for the x86_64 Windows build: runs a 64-bit Windows
# executable under wine64 in the prefix given first. Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
# For a prefix of a test's own, TAVELIN_WINE_DPI (LogPixels, e.g. 120) and TAVELIN_WINE_DESKTOP
# (a virtual desktop's WxH, e.g. 1366x768) set the screen the program runs on; they stay set in
# the prefix for the runs after.
#
# wine64 handed a 32-bit program exits 0 without running it, which would pass every test it
# should run: such a program is refused here. The prefix is made once, under a lock, since
# CTest and test discovery start several programs at once; a persistent wineserver keeps each
# start cheap.
set -euo pipefail
prefix=$1
program=$2
shift 2
wine=${TAVELIN_WINE64:-/usr/lib/wine/wine64}
wineserver=${TAVELIN_WINESERVER:-/usr/lib/wine/wineserver}

# shellcheck source=tools/lib/pe-machine.sh
source "$(dirname "$0")/../tools/lib/pe-machine.sh"
case "$program" in *.exe) ;; *) program=$program.exe ;; esac
machine=$(pe_machine "$program")
if [ "$machine" != "$pe_machine_x86_64" ]; then
    echo "wine-run: $program is not a 64-bit Windows program (PE machine '${machine:-none}')" >&2
    exit 126
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
# What starts here lives on (the server, Wine's services): it must hold neither the lock nor
# any pipe of the caller (CTest's output pipe may sit on any descriptor), or the next caller,
# or the one reading our output, waits for ever. So it gets /dev/null and nothing else.
detached() {
    (
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
        done
        exec "$@" </dev/null >/dev/null 2>&1
    )
}
(
    flock 9
    # The persistent server first: were it started by a test's own Wine, Wine's services
    # would be its children and hold the test's output open.
    mkdir -p "$prefix"
    detached "$wineserver" -p || true
    if [ ! -f "$prefix/system.reg" ]; then
        detached "$wine" wineboot -i
    fi
    # Windows not managed by an X window manager: with none on the test screen, Wine would
    # otherwise wait about 2 s for one at every window it shows or hides.
    if ! grep -q '"Managed"="N"' "$prefix/user.reg" 2>/dev/null; then
        detached "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    fi
    # Each desktop size its own desktop: a desktop once made keeps its size while the server
    # lives.
    if [ -n "${TAVELIN_WINE_DPI:-}" ]; then
        detached "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
            /d "$TAVELIN_WINE_DPI" /f
    fi
    if [ -n "${TAVELIN_WINE_DESKTOP:-}" ]; then
        detached "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' \
            /v "tavelin-$TAVELIN_WINE_DESKTOP" /d "$TAVELIN_WINE_DESKTOP" /f
        detached "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop \
            /d "tavelin-$TAVELIN_WINE_DESKTOP" /f
    fi
) 9>"$prefix.lock"
# The program's output goes through files: should its Wine start the server or Wine's services
# after all (a server from an earlier run still ending when ours was started), they inherit
# those files instead of the caller's pipes, and the caller is not left waiting for ever.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$program" "$@" >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
