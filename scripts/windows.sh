#!/usr/bin/env bash
# The Windows stage: cross-builds the editor, orvanta-cli and every test for 64-bit Windows with
# MinGW-w64 into build-windows/ (preset windows: every warning an error), packs the zip and checks
# it unpacked (and its orvanta-cli in a Russian console), builds the MSI and checks it installed, run and removed under Wine, then runs the
# whole suite under Wine and ends with ctest's summary. Exits non-zero on any failure.
# Qt 6 and pugixml for MinGW come from ORVANTA_WINDOWS_PREFIX or, without it, from the archive
# ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz, unpacked into the build tree
# (scripts/windows-prefix.sh builds the same prefix from Debian's sources); libxlsxwriter, minizip
# and zlib from ORVANTA_WINDOWS_XLSX_PREFIX or, without it, from
# ../shared/windows/mingw64-xlsxwriter1.1.4-minizip-zlib1.2.13.tar.xz (its build-xlsx-prefix.sh).
# CMAKE_BUILD_PARALLEL_LEVEL sets the jobs of the builds and of ctest, all cores by default.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
archive=$root/../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz
xlsxarchive=$root/../shared/windows/mingw64-xlsxwriter1.1.4-minizip-zlib1.2.13.tar.xz
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Wine's X11 driver loads the X extensions' libraries only when they are there, and they are only
# its Recommends.
scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64 ninja-build xvfb xauth x11-utils imagemagick unzip \
    xz-utils qt6-base-dev-tools wixl msitools libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 \
    libxinerama1 libxfixes3 libxxf86vm1 libgl1

mkdir -p "$build"
# The prefix in the variable named $1, or else the archive $2 unpacked into the build tree, once
# for each version of it; the folder it unpacks to is $3.
prefixFrom() {
    local given=${!1:-} archive=$2 folder=$build/$3
    if [ -n "$given" ]; then
        realpath "$given"
        return
    fi
    [ -f "$archive" ] || { echo "windows: no $1 and no $archive" >&2; exit 1; }
    if [ ! -f "$folder.unpacked" ] || [ "$archive" -nt "$folder.unpacked" ]; then
        rm -rf "$folder"
        tar xJf "$archive" -C "$build"
        touch "$folder.unpacked"
    fi
    realpath "$folder"
}
prefix=$(prefixFrom ORVANTA_WINDOWS_PREFIX "$archive" qt6-mingw)
# libxlsxwriter, minizip and zlib for the workbooks.
xlsxprefix=$(prefixFrom ORVANTA_WINDOWS_XLSX_PREFIX "$xlsxarchive" xlsx-mingw)

wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# The shortcuts and file types that Wine mirrors on this system's desktop, and the caches of what
# runs under it, stay in the build tree.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d" \
    XDG_DATA_HOME=$build/xdg/data XDG_CONFIG_HOME=$build/xdg/config XDG_CACHE_HOME=$build/xdg/cache
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i
# Wine draws the windows' captions itself, as Windows does, instead of leaving them to a window
# manager that Xvfb does not have.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null

scripts/build.sh --preset windows "$build" -DORVANTA_WINDOWS_PREFIX="$prefix" -DORVANTA_WINDOWS_XLSX_PREFIX="$xlsxprefix"
# orvanta-cli of this system, whose output the Windows one must give byte for byte.
scripts/build.sh --preset windows-host "$build/host"

# A display for the windows platform, which the packages' checks and the system menu's test use.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$build/display" 2>/dev/null &
xvfb=$!
# Wine's own processes of this prefix end on their own, before their display goes; those that do
# not within a minute are ended.
trap 'timeout 60 "$wineserver" -w || "$wineserver" -k; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$build/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$build/display")

failed=0
scripts/windows-zip-check.sh "$build" "$build/host/cli/orvanta-cli" || failed=1
scripts/windows-console-check.sh "$build" "$build/host/cli/orvanta-cli" || failed=1
scripts/windows-msi-check.sh "$build" "$build/host/cli/orvanta-cli" || failed=1

scripts/windows-screenshots.sh "$build" || failed=1
ctest --preset windows -j "$CMAKE_BUILD_PARALLEL_LEVEL" || failed=1
exit $failed
