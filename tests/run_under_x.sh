#!/bin/sh
# Runs a program on an X server of its own, 1280 x 1024 unless SCREEN says otherwise (such as
# 1920x1080x24), with the openbox window manager, as on a desktop: real window frames, real
# pointer and key events (sent with XTest by xdotool).
# Usage: run_under_x.sh PROGRAM [ARGUMENT...]
set -u
for tool in Xvfb openbox xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "$tool is missing: scripts/install-deps installs it" >&2; exit 1; }
done

home=$(mktemp -d)
server=""
manager=""
finish() {
    [ -n "$manager" ] && kill "$manager" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$home"
}
trap finish EXIT

# The server picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1280x1024x24}" -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
server=$!
waited=0
until [ -s "$home/display" ]; do
    kill -0 "$server" 2>/dev/null || { cat "$home/xvfb.log" >&2; exit 1; }
    [ "$waited" -ge 200 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05; waited=$((waited + 1))
done
DISPLAY=":$(cat "$home/display")"
export DISPLAY

XDG_RUNTIME_DIR="$home"
export XDG_RUNTIME_DIR

HOME="$home" openbox --sm-disable >"$home/openbox.log" 2>&1 &
manager=$!
waited=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ "$waited" -ge 200 ] && { cat "$home/openbox.log" >&2; echo "openbox did not start" >&2; exit 1; }
    sleep 0.05; waited=$((waited + 1))
done

# A test may hold the window manager back, as a loaded machine does, by stopping it a moment.
WINDOW_MANAGER_PID=$manager
export WINDOW_MANAGER_PID

QT_QPA_PLATFORM=xcb "$@"
