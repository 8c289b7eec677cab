#!/usr/bin/env bash
# Installs what building and testing Orvanta needs from Debian's packages, only what is missing.
# Usage: scripts/setup.sh [extra-package ...]
set -euo pipefail

# libxlsxwriter writes workbooks, minizip unpacks them for reading; openpyxl reads them in the
# tests as a second, independent reader, and ansible-core runs the fleet tests' playbook. With
# acl's setfacl the tests give a file an access list for a save to keep; with strace they make
# orvanta-cli's system calls fail as a failing disk would.
packages=(cmake g++ make pkgconf qt6-base-dev libgl-dev libpugixml-dev libbenchmark-dev fontconfig fonts-dejavu-core
          qt6-translations-l10n dpkg-dev desktop-file-utils appstream lintian gzip libxlsxwriter-dev libminizip-dev
          python3-openpyxl ansible-core acl strace "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup: run as root or install sudo; missing: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
