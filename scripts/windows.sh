#!/usr/bin/env bash
# The Windows stage: cross-builds the editor, orvanta-cli and every test for 64-bit Windows with
# MinGW-w64 into build-windows/, packs the zip and checks it unpacked, then runs the whole suite
# under Wine and ends with ctest's summary. Exits non-zero on any failure.
# Qt 6 and pugixml for MinGW come from ORVANTA_WINDOWS_PREFIX or, without it, from the archive
# ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz, unpacked into the build tree
# (scripts/windows-prefix.sh builds the same prefix from Debian's sources).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
archive=$root/../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz

scripts/setup.sh g++-mingw-w64-x86-64-posix wine64 ninja-build xvfb xauth x11-utils imagemagick unzip \
    qt6-base-dev-tools

prefix=${ORVANTA_WINDOWS_PREFIX:-}
if [ -z "$prefix" ]; then
    [ -f "$archive" ] || { echo "windows: no ORVANTA_WINDOWS_PREFIX and no $archive" >&2; exit 1; }
    prefix=$build/qt6-mingw
    if [ ! -f "$build/qt6-mingw.unpacked" ] || [ "$archive" -nt "$build/qt6-mingw.unpacked" ]; then
        rm -rf "$prefix"
        mkdir -p "$build"
        tar xJf "$archive" -C "$build"
        touch "$build/qt6-mingw.unpacked"
    fi
fi

wine=$(command -v wine || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i
# Wine draws the windows' captions itself, as Windows does, instead of leaving them to a window
# manager that Xvfb does not have.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null

parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DORVANTA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DORVANTA_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$parallel"
# orvanta-cli of this system, whose output the Windows one must give byte for byte.
cmake -S . -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_GUI=OFF -DORVANTA_BENCH=OFF >/dev/null
cmake --build "$build/host" --parallel "$parallel" --target orvanta-cli

# A display for the windows platform, which the zip's check and the system menu's test use.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$build/display" 2>/dev/null &
xvfb=$!
# Wine's own processes of this prefix end on their own, before their display goes.
trap '/usr/lib/wine/wineserver -w; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$build/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$build/display")

failed=0
scripts/windows-zip-check.sh "$build" "$build/host/cli/orvanta-cli" || failed=1

scripts/windows-screenshots.sh "$build" || failed=1
(cd "$build" && ctest --output-on-failure --no-tests=error --timeout 600 -j "$parallel") || failed=1
exit $failed
