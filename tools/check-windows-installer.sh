#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A Windows installer under Wine, as a user meets it: install, install again into another
# folder (the first installation is replaced: one entry, one set of shortcuts, the user's own
# files kept), install while Tavelin.exe runs (refused, nothing replaced), uninstall (only the
# installer's files go). Needs an X display for Tavelin.exe: run it under xvfb-run.
# Usage: tools/check-windows-installer.sh [--arch x86_64|i686] [--prefix DIR] [SETUP.exe]
#   --arch    x86_64 (default) runs under wine64 in a fresh 64-bit prefix; i686 under 32-bit
#             Wine, which this machine cannot run: tools/run-windows-i686.sh runs it in its guest.
#   --prefix  a Wine prefix made already whose server other programs keep up (the guest's): the
#             check neither makes it nor waits for its server nor ends it. Default: a fresh
#             prefix in build/installer-test.
#   SETUP.exe default: the ARCH installer in build/package-windows (tools/package-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=x86_64 shared_prefix=
while [ $# -gt 0 ]; do
    case "$1" in
    --arch) arch=${2:?--arch needs x86_64 or i686}; shift 2 ;;
    --prefix) shared_prefix=${2:?--prefix needs a folder}; shift 2 ;;
    -*) echo "check-windows-installer: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done
fail() {
    echo "check-windows-installer: $*" >&2
    exit 1
}
wineserver=/usr/lib/wine/wineserver
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavelin'
case "$arch" in
x86_64)
    wine=/usr/lib/wine/wine64
    # A 64-bit installer that wrote the 32-bit view would leave a second entry in Apps.
    key32='HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Tavelin'
    ;;
i686)
    wine=/usr/lib/wine/wine
    export WINEARCH=win32
    key32=  # 32-bit Windows has one registry view
    ;;
*) fail "--arch must be x86_64 or i686, not $arch" ;;
esac
setup=${1:-$(ls build/package-windows/tavelin-*-windows-"$arch"-setup.exe 2>/dev/null | head -n 1)}
[ -f "$setup" ] || fail "no $arch installer; run tools/package-windows.sh"
setup=$(realpath "$setup")

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
running=
if [ -n "$shared_prefix" ]; then
    export WINEPREFIX=$shared_prefix
    [ -d "$WINEPREFIX/drive_c" ] || fail "$WINEPREFIX is no Wine prefix"
    # The server lives on for the other programs; only the window this check starts ends.
    trap '[ -z "$running" ] || kill -KILL "$running" 2>/dev/null || true' EXIT
    settle() { :; }
else
    export WINEPREFIX=$PWD/build/installer-test/prefix
    trap '"$wineserver" -k 2>/dev/null || true' EXIT
    # Until every process of the prefix has ended, the installer's children among them.
    settle() { "$wineserver" -w; }
    rm -rf "$(dirname "$WINEPREFIX")"
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$wine" wineboot -i >/dev/null 2>&1
    settle
fi

drive=$WINEPREFIX/drive_c
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
programs=(Tavelin.exe tavelin-cli.exe README.txt recovery.txt windows.txt korvan_isp.lua
    Uninstall.exe)

install() {  # [FOLDER]: the silent installer, its exit code
    local rc=0
    if [ $# -gt 0 ]; then "$wine" "$setup" /S "/D=$1" || rc=$?; else "$wine" "$setup" /S || rc=$?; fi
    settle
    return $rc
}
location() {  # the InstallLocation of the uninstall entry in KEY, or nothing
    "$wine" reg query "$1" /v InstallLocation 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *InstallLocation *REG_SZ *//p'
}
expect_installed() {  # UNIX_FOLDER WINDOWS_FOLDER
    local name
    for name in "${programs[@]}"; do
        [ -f "$1/$name" ] || fail "$2 lacks $name"
    done
    [ "$(location "$key")" = "$2" ] || fail "the uninstall entry names '$(location "$key")', not $2"
    [ -z "$key32" ] || [ -z "$(location "$key32")" ] ||
        fail "a second (32-bit view) uninstall entry is left"
    [ -f "$menu/Tavelin.lnk" ] && [ -f "$menu/Tavelin (simulated controller).lnk" ] ||
        fail "the Start-menu entries are missing"
    # Every text file the programs' messages name is installed beside them.
    for name in $(strings "$1/Tavelin.exe" "$1/tavelin-cli.exe" |
        grep -oE '[A-Za-z0-9_.-]+\.txt beside the programs' | sed 's/ beside the programs$//'); do
        [ -f "$1/$name" ] || fail "a message names $name, which $2 lacks"
    done
}
expect_only() {  # UNIX_FOLDER FILE...: the folder holds exactly these files
    local folder=$1 actual expected
    shift
    actual=$(ls -A "$folder" 2>/dev/null | sort | tr '\n' ' ')
    expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
    [ "$actual" = "$expected" ] || fail "$folder holds [$actual], expected [$expected]"
}

first="$drive/Program Files/Tavelin"
second="$drive/Tools/Tavelin"
install || fail "the first installation failed ($?)"
expect_installed "$first" 'C:\Program Files\Tavelin'
echo "user data" >"$first/my-update.pcap"
echo "installed into C:\\Program Files\\Tavelin"

install 'C:\Tools\Tavelin' || fail "the second installation failed ($?)"
expect_installed "$second" 'C:\Tools\Tavelin'
expect_only "$first" my-update.pcap
echo "installed again into C:\\Tools\\Tavelin: the first installation is gone, the user's file kept"

# Its capture file is made once its code runs, so its executable is in use from then on.
mkdir -p "$drive/probe"
"$wine" 'C:\Tools\Tavelin\Tavelin.exe' --simulate --capture 'C:\probe\running.pcap' \
    >/dev/null 2>&1 &
running=$! polls=0
until compgen -G "$drive/probe/running.pcap.*.partial" >/dev/null; do
    kill -0 "$running" 2>/dev/null || fail "Tavelin.exe ended before its window opened"
    # A guard against a hang only.
    [ $((polls += 1)) -lt 1500 ] || fail "Tavelin.exe made no capture file in 300 s"
    sleep 0.2
done
before=$(md5sum "$second/Tavelin.exe")
rc=0
# Not install(): its wait for the prefix's processes would wait for Tavelin.exe too.
"$wine" "$setup" /S || rc=$?
[ "$rc" -eq 3 ] || fail "installing while Tavelin.exe runs ended with $rc, not 3 (refused)"
[ "$(md5sum "$second/Tavelin.exe")" = "$before" ] && [ "$(location "$key")" = 'C:\Tools\Tavelin' ] ||
    fail "the refused installation changed the installed one"
[ ! -e "$first/Tavelin.exe" ] || fail "the refused installation installed into Program Files"
kill -KILL "$running"
wait "$running" 2>/dev/null || true
running=
settle
echo "installing while Tavelin.exe runs is refused"

"$wine" 'C:\Tools\Tavelin\Uninstall.exe' /S '_?=C:\Tools\Tavelin'
settle
# _?= runs the uninstaller in place, so it cannot remove itself.
expect_only "$second" Uninstall.exe
[ -z "$(location "$key")" ] || fail "the uninstall entry is left"
[ ! -e "$menu/Tavelin.lnk" ] && [ ! -e "$menu/Tavelin (simulated controller).lnk" ] ||
    fail "the Start-menu entries are left"
expect_only "$first" my-update.pcap
echo "uninstalled: only the installer's files removed"
