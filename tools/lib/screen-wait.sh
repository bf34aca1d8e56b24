#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sourced by the screenshot and timing scripts, inside their virtual X screen: waiting for what
# the picture needs instead of for a fixed time, each wait bounded.

# Waits until a window manager runs on the screen (an EWMH manager, openbox among them, sets
# _NET_SUPPORTING_WM_CHECK on the root window once it manages windows), at most $1 seconds.
wait_for_window_manager() {
    local seconds=$1 tries
    for ((tries = seconds * 10; tries > 0; tries--)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "screenshot: no window manager on the screen after $seconds s" >&2
    return 1
}

# Waits until the program PID ($2) has written "demo: done" to its log LOG ($1), has ended, or
# $3 seconds have passed; false unless the demonstration got to its end.
wait_for_demo() {
    local log=$1 pid=$2 seconds=$3 tries
    # Looked at every 50 ms: the timing script takes the end of the demonstration from it.
    for ((tries = seconds * 20; tries > 0; tries--)); do
        grep -q "demo: done" "$log" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "demo: done" "$log"
}

# Writes the screen to FILE ($1) once two looks 0.2 s apart see the same pixels (the last
# repaint has landed), looking for at most $2 seconds; after that it takes the picture anyway
# and says so.
capture_still_screen() {
    local file=$1 seconds=$2 before="" now tries
    for ((tries = seconds * 5; tries > 0; tries--)); do
        now=$(import -window root -depth 8 rgb:- | sha256sum)
        [ "$now" = "$before" ] && break
        before=$now
        sleep 0.2
    done
    [ "$tries" -gt 0 ] || echo "screenshot: the screen still changed after $seconds s" >&2
    import -window root "$file"
}
