#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs in the guest, chrooted into the host's root: makes a 32-bit Wine prefix and a virtual X
# screen, then runs each program plan.sh names under 32-bit Wine, and each command it names (a
# script that runs Windows programs itself, in the same prefix and on the same desktop). For
# each it prints its output as "GUEST-OUT: NAME: ..." lines and then "GUEST-EXIT: NAME CODE";
# "GUEST-DONE" last. The host script judges these lines.

here=$(dirname "$0")
export HOME=/tmp/home WINEPREFIX=/tmp/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=:1
# Failures and the summary only: the serial console is slow.
export GTEST_BRIEF=1
wine=/usr/lib/wine/wine
mkdir -p "$HOME" /tmp/out

uptime_s() { cut -d' ' -f1 /proc/uptime; }
say() { echo "GUEST: $*"; }

Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
i=0
while [ ! -S /tmp/.X11-unix/X1 ] && [ "$i" -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
done
if [ -S /tmp/.X11-unix/X1 ]; then
    say "X screen :1 up at $(uptime_s) s"
else
    say "no X screen; its log:"
    sed 's/^/GUEST-XVFB: /' /tmp/xvfb.log
fi

mkdir -p "$WINEPREFIX"
timeout -k 10 600 "$wine" wineboot -i >/tmp/out/wineboot 2>&1 </dev/null
say "Wine prefix made (exit $?) at $(uptime_s) s"
sed 's/^/GUEST-OUT: wineboot: /' /tmp/out/wineboot
# A window of wineboot's may have left a desktop that no process runs (see
# desktop_keeper.cpp): the programs get a server of their own, which once started lives on
# and keeps every later start cheap.
/usr/lib/wine/wineserver -k
timeout -k 10 60 /usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p
say "Wine server started again at $(uptime_s) s"
# No window manager on the screen: unmanaged windows spare a wait for one at every window.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# One working desktop from the first program to the last (see desktop_keeper.cpp); reported
# as a program of its own, so the host knows when the programs after it had none.
say "run desktop-keeper at $(uptime_s) s"
"$wine" "$here/desktop-keeper.exe" >/tmp/out/desktop-keeper 2>&1 </dev/null &
keeper=$!
while ! grep -q ready /tmp/out/desktop-keeper && kill -0 "$keeper" 2>/dev/null; do
    sleep 0.2
done
sed 's/^/GUEST-OUT: desktop-keeper: /' /tmp/out/desktop-keeper
say "desktop-keeper done waiting at $(uptime_s) s"
if grep -q ready /tmp/out/desktop-keeper; then
    echo "GUEST-EXIT: desktop-keeper 0"
else
    wait "$keeper"
    echo "GUEST-EXIT: desktop-keeper $?"
fi

# run_command NAME COMMAND [ARGS...]
run_command() {
    name=$1
    shift
    start=$(uptime_s)
    say "run $name at $start s"
    # A guard against a hang, so the programs after it still report; not a speed check.
    timeout -k 10 "$PROGRAM_TIMEOUT_S" "$@" >"/tmp/out/$name" 2>&1 </dev/null
    rc=$?
    sed "s/^/GUEST-OUT: $name: /" "/tmp/out/$name"
    say "$name took $start .. $(uptime_s) s"
    echo "GUEST-EXIT: $name $rc"
}

# run_program NAME PROGRAM [ARGS...]: a Windows program
run_program() {
    name=$1
    shift
    run_command "$name" "$wine" "$@"
}

. "$here/plan.sh"
/usr/lib/wine/wineserver -k 2>/dev/null
echo "GUEST-DONE"
