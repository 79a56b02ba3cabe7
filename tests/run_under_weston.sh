#!/bin/sh
# Runs a program in a Wayland session of its own: the weston compositor, nested in an X server of
# its own (Xvfb), with XWayland, as a GNOME or KDE session offers both. Pointer and keys sent with
# xdotool to the outer X server reach weston as a user's do. The program is given the XWayland
# display as DISPLAY, the compositor's socket as WAYLAND_DISPLAY, the outer X server as
# TIRAVEL_INPUT_DISPLAY and the output's size as TIRAVEL_OUTPUT_SIZE (such as 1280x1024). The outer
# screen is a margin wider and taller than weston's window, at its top left, and the pointer starts
# in that margin, so that it enters weston's window as a user's hand brings it in.
# Usage: run_under_weston.sh PROGRAM [ARGUMENT...]
set -u
for tool in Xvfb weston Xwayland xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "$tool is missing: scripts/install-deps installs it" >&2; exit 1; }
done

width=${OUTPUT_WIDTH:-1280}
height=${OUTPUT_HEIGHT:-1024}
home=$(mktemp -d)
chmod 700 "$home"
server=""
compositor=""
finish() {
    [ -n "$compositor" ] && kill "$compositor" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$home"
}
trap finish EXIT

margin=64
Xvfb -displayfd 3 -screen 0 "$((width + margin))x$((height + margin))x24" -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
server=$!
waited=0
until [ -s "$home/display" ]; do
    kill -0 "$server" 2>/dev/null || { cat "$home/xvfb.log" >&2; exit 1; }
    [ "$waited" -ge 200 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05; waited=$((waited + 1))
done
outer=":$(cat "$home/display")"
DISPLAY="$outer" xdotool mousemove $((width + margin / 2)) $((height + margin / 2)) ||
    { echo "could not move the pointer off weston's window" >&2; exit 1; }

# No on-screen keyboard: it would take the keys.
cat >"$home/weston.ini" <<INI
[core]
xwayland=true

[input-method]
path=
INI
socket="tiravel-$$"
XDG_RUNTIME_DIR="$home"
export XDG_RUNTIME_DIR
DISPLAY="$outer" HOME="$home" weston --backend=x11-backend.so --socket="$socket" --xwayland \
    --width="$width" --height="$height" --config="$home/weston.ini" --debug \
    >"$home/weston.log" 2>&1 &
compositor=$!
# XWayland takes the lowest free display number; weston says which once it listens.
waited=0
until grep -q "xserver listening on display" "$home/weston.log" 2>/dev/null &&
      [ -S "$home/$socket" ]; do
    kill -0 "$compositor" 2>/dev/null || { cat "$home/weston.log" >&2; exit 1; }
    [ "$waited" -ge 400 ] && { cat "$home/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
    sleep 0.05; waited=$((waited + 1))
done
xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$home/weston.log" | head -n 1)
# XWayland starts with its first client; its window manager is weston's.
waited=0
until DISPLAY="$xwayland" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ "$waited" -ge 400 ] && { cat "$home/weston.log" >&2; echo "XWayland did not start" >&2; exit 1; }
    sleep 0.05; waited=$((waited + 1))
done

# A test may hold weston's window manager back, as a loaded machine does, by stopping it a moment.
WINDOW_MANAGER_PID=$compositor
export WINDOW_MANAGER_PID

unset QT_QPA_PLATFORM
DISPLAY="$xwayland" WAYLAND_DISPLAY="$socket" TIRAVEL_INPUT_DISPLAY="$outer" \
    TIRAVEL_OUTPUT_SIZE="${width}x${height}" "$@"
