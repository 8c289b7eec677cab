#!/usr/bin/env bash
# Builds the Windows prefix that scripts/windows.sh builds against, where the shared archive is
# missing: Qt 6.4.2 (Core, Gui, Widgets, Test; the windows, offscreen and minimal platforms, the
# Vista style) as DLLs and pugixml 1.13 as a static library, for x86_64 MinGW-w64, from Debian 12's
# own source packages. Needs root (apt); about 6 minutes on 15 cores, 40 on 2.
# Usage: scripts/windows-prefix.sh WORKDIR, then ORVANTA_WINDOWS_PREFIX=WORKDIR/qt6-mingw scripts/windows.sh
# With ORVANTA_PACK=1 it also packs WORKDIR/mingw64-qt6.4.2-pugixml1.13.tar.xz.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:?usage: windows-prefix.sh WORKDIR}")
prefix=$work/qt6-mingw
mkdir -p "$work"
cd "$work"

"$here/scripts/setup.sh" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 qt6-base-dev-tools ninja-build \
    dpkg-dev xz-utils

# The sources through apt, with source lists switched on only while they are fetched.
sources=/etc/apt/sources.list.d/orvanta-mingw-sources.sources
sed -n '/^Types:/s/.*/Types: deb-src/p;/^Types:/!p' /etc/apt/sources.list.d/debian.sources > "$sources"
trap 'rm -f "$sources"' EXIT
apt-get update -q
apt-get source --download-only qt6-base=6.4.2+dfsg-10 pugixml=1.13-0.2
rm -f "$sources"
apt-get update -q
rm -rf qtbase-everywhere-src-6.4.2 pugixml-1.13
tar xf qt6-base_6.4.2+dfsg.orig.tar.xz
tar xzf pugixml_1.13.orig.tar.gz

# The project's own toolchain file, pointed at the prefix being built.
toolchain=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DORVANTA_WINDOWS_PREFIX="$prefix"
           -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)
mkdir -p "$prefix"

# Debian's source has no wintab, so no tablet events; the windows platform of Qt 6.4 needs OpenGL.
cmake -S qtbase-everywhere-src-6.4.2 -B build-qt "${toolchain[@]}" -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF
cmake --build build-qt --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --install build-qt

cmake -S pugixml-1.13 -B build-pugixml "${toolchain[@]}" -DBUILD_SHARED_LIBS=OFF
cmake --build build-pugixml
cmake --install build-pugixml
rm -rf "$prefix/doc"

if [ "${ORVANTA_PACK:-0}" = 1 ]; then
    tar cJf mingw64-qt6.4.2-pugixml1.13.tar.xz qt6-mingw
    echo "windows-prefix: packed $work/mingw64-qt6.4.2-pugixml1.13.tar.xz"
fi
echo "windows-prefix: built $prefix; use ORVANTA_WINDOWS_PREFIX=$prefix scripts/windows.sh"
