#!/usr/bin/env bash
# Takes pictures of the Windows build's windows under Wine, with Qt's windows platform on an X
# display, so that what Wine draws can be looked at: the editor and the picker that changes
# Number3, whose code must show in its box.
# Usage: scripts/windows-screenshots.sh BUILD_DIR [OUT_DIR]
# BUILD_DIR is scripts/windows.sh's build-windows/, already built; OUT_DIR defaults to
# BUILD_DIR/screenshots. Uses WINEPREFIX and DISPLAY as windows.sh sets them, or, without them,
# BUILD_DIR/wine and a display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?usage: windows-screenshots.sh BUILD_DIR [OUT_DIR]}")
out=$(realpath -m "${2:-$build/screenshots}")
tool=$build/orvanta-screenshots.exe
[ -f "$tool" ] || { echo "windows-screenshots: $tool is missing: build $build first" >&2; exit 1; }
wine=$(command -v wine || echo /usr/lib/wine/wine64)
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=,winemenubuilder.exe=d}"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i

if [ -z "${DISPLAY:-}" ]; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$build/screenshots-display" 2>/dev/null &
    xvfb=$!
    trap 'timeout 60 /usr/lib/wine/wineserver -w || /usr/lib/wine/wineserver -k; kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -s "$build/screenshots-display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$build/screenshots-display")
fi

# Qt's DLLs from the prefix the build used, MinGW's where its compiler has them, as for the tests.
prefix=$(sed -n 's/^ORVANTA_WINDOWS_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
dlls="Z:$prefix/bin"
for dll in libstdc++-6.dll libwinpthread-1.dll; do
    dlls+=";Z:$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")"
done

work=$(mktemp -d)
mkdir -p "$work/Brisvane" "$out"
cp examples/Config.xml "$work/Brisvane/Config.xml"
scenes=(editor change-picker)
for scene in "${scenes[@]}"; do rm -f "$out/$scene.png"; done
WINEPATH=$dlls WINEQT_QPA_PLATFORM=windows \
    "$wine" "$tool" "Z:$work/Brisvane/Config.xml" "Z:$out" "" "${scenes[@]}" >/dev/null
rm -rf "$work"
for scene in "${scenes[@]}"; do
    [ -s "$out/$scene.png" ] || { echo "windows-screenshots: no picture $out/$scene.png" >&2; exit 1; }
done
echo "windows-screenshots: the editor and the picker changing Number3 under Wine in $out"
