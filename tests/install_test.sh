#!/bin/sh
# Installs the build into a temporary prefix and checks the layout, the desktop entry, and that
# the program started through its link reads the format list of its own folder.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in lib/tiravel/tiravel lib/tiravel/tiravel-decoder lib/tiravel/formats.txt share/applications/tiravel.desktop \
    share/icons/hicolor/16x16/apps/tiravel.png share/icons/hicolor/32x32/apps/tiravel.png \
    share/icons/hicolor/48x48/apps/tiravel.png share/icons/hicolor/256x256/apps/tiravel.png; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/lib/tiravel/tiravel" ] || fail "the program is not executable"
[ -L "$prefix/bin/tiravel" ] || fail "bin/tiravel is not a link"
[ "$(readlink -f "$prefix/bin/tiravel")" = "$(readlink -f "$prefix/lib/tiravel/tiravel")" ] ||
    fail "bin/tiravel does not lead to the program"
desktop-file-validate "$prefix/share/applications/tiravel.desktop" || fail "invalid desktop entry"
grep -q '^Categories=Graphics;' "$prefix/share/applications/tiravel.desktop" ||
    fail "the desktop entry is not in Graphics"
# By full path, so that a desktop whose PATH lacks the prefix's bin still starts it.
grep -qx "Exec=$prefix/bin/tiravel %f" "$prefix/share/applications/tiravel.desktop" ||
    fail "the desktop entry does not start the installed program by its full path"
grep -qx "TryExec=$prefix/bin/tiravel" "$prefix/share/applications/tiravel.desktop" ||
    fail "the desktop entry does not try the installed program"

# Started through the link from elsewhere, the program must open lib/tiravel/formats.txt.
if ! strace -o /dev/null true 2>/dev/null; then
    echo "strace cannot trace here; the program's folder was not checked"
    exit 77
fi
log="$prefix/trace"
(cd / && QT_QPA_PLATFORM=offscreen exec timeout 60 strace -f -e trace=open,openat -o "$log" \
    "$prefix/bin/tiravel") &
traced=$!
# A loaded machine (a sanitizer build among parallel tests) may take seconds to get there.
waited=0
until grep -q "$prefix/lib/tiravel/formats.txt" "$log" 2>/dev/null; do
    if [ "$waited" -ge 600 ] || ! kill -0 "$traced" 2>/dev/null; then
        kill "$traced" 2>/dev/null; wait "$traced" 2>/dev/null
        fail "the program started through its link did not read its own format list"
    fi
    sleep 0.1; waited=$((waited + 1))
done
kill "$traced" 2>/dev/null; wait "$traced" 2>/dev/null || true
echo "installed layout, desktop entry and program folder are right"
