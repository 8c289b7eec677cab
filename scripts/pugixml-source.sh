#!/usr/bin/env bash
# Fetches the source of the pugixml that is installed (libpugixml-dev holds no sources) into DIR,
# once: the fuzz build compiles it with the fuzzer's instrumentation. Prints the source folder.
# apt reads the system's own package lists with sources switched on, kept in DIR, so the
# system's apt state is left as it was.
# Usage: scripts/pugixml-source.sh DIR
set -euo pipefail
version=$(dpkg-query -W -f='${Version}' libpugixml-dev 2>/dev/null) || true
[ -n "$version" ] || { echo "pugixml-source: libpugixml-dev is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
upstream=${version#*:}
upstream=${upstream%-*}
dir=$(realpath -m "${1:?usage: pugixml-source.sh DIR}")
tree=$dir/pugixml-$upstream
if [ -f "$tree/src/pugixml.cpp" ]; then
    echo "$tree"
    exit 0
fi

apt=$dir/apt
rm -rf "$apt" "$tree"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
sources=(/etc/apt/sources.list.d/*.sources)
if [ -e "${sources[0]}" ]; then
    # deb822 files: the same archives, as sources.
    sed -n '/^Types:/s/.*/Types: deb-src/p;/^Types:/!p' "${sources[@]}" >"$apt/parts/sources.sources"
fi
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt/parts/sources.list"
fi
options=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/parts"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1")
# A third-party archive without sources must not stop it; the download below says if Debian's failed.
apt-get "${options[@]}" update >&2 || echo "pugixml-source: some package lists could not be read" >&2
(cd "$dir" && apt-get "${options[@]}" source --download-only "pugixml=$version" >&2)
# dpkg-source checks the files against the .dsc and applies Debian's patches.
dpkg-source -x "$dir/pugixml_${version#*:}.dsc" "$tree" >&2
rm -rf "$apt"
echo "$tree"
