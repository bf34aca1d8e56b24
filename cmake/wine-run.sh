#!/usr/bin/env bash
# CTest's cross-compiling emulator for the x86_64 Windows build: runs a 64-bit Windows
# executable under wine64 in the prefix given first. Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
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

# The PE header's machine field: 0x8664 for x86-64 (0x14c would be i386).
pe_machine() {
    local offset
    offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
    od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}
case "$program" in *.exe) ;; *) program=$program.exe ;; esac
machine=$(pe_machine "$program")
if [ "$machine" != 8664 ]; then
    echo "wine-run: $program is not a 64-bit Windows program (PE machine 0x$machine)" >&2
    exit 126
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
# What starts here lives on (the server, Wine's services): it must hold neither the lock nor
# the caller's output, or the next caller, or the caller reading our output, waits for ever.
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        "$wine" wineboot -i >/dev/null 2>&1 </dev/null 9>&-
    fi
    "$wineserver" -p >/dev/null 2>&1 </dev/null 9>&- || true
) 9>"$prefix.lock"
exec "$wine" "$program" "$@"
