#!/usr/bin/env bash
# Builds the Debian package of a build tree, installs it on this machine and checks the installed
# program: orvanta-cli lists the example, orvanta starts (offscreen) until its main window shows,
# speaking Qt's Russian texts, and the desktop entry and the metainfo pass their validators.
# Usage: scripts/installcheck.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
fail() { echo "installcheck: $*" >&2; exit 1; }

rm -f "$build"/orvanta_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/orvanta_*.deb)
echo "installcheck: installing $deb"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --reinstall \
    -o DPkg::Lock::Timeout=300 "$(realpath "$deb")" >/dev/null
dpkg-query -W -f='${Status}\n' orvanta | grep -q 'install ok installed' || fail "orvanta is not installed"

prefix=/usr
for file in bin/orvanta bin/orvanta-cli share/applications/org.orvanta.Orvanta.desktop \
        share/metainfo/org.orvanta.Orvanta.metainfo.xml share/icons/hicolor/48x48/apps/orvanta.png \
        share/icons/hicolor/scalable/apps/orvanta.svg; do
    dpkg -L orvanta | grep -qx "$prefix/$file" || fail "the package holds no $prefix/$file"
done

expected=$(printf 'Number3\tСумма\tНет\nText4\t***\tДа')
listed=$("$prefix/bin/orvanta-cli" list examples/Config.xml main) || fail "orvanta-cli list failed"
[ "$listed" = "$expected" ] || fail "orvanta-cli list printed: $listed"

# The program closes itself once its main window is on screen; the C locale has no Qt texts of
# its own, so the Russian ones from qt6-translations-l10n must be there.
shown=$(LC_ALL=C.UTF-8 LANGUAGE= QT_QPA_PLATFORM=offscreen ORVANTA_QUIT_WHEN_SHOWN=1 \
        timeout 60 "$prefix/bin/orvanta" 2>/dev/null) || fail "orvanta did not start and close (status $?)"
grep -qx 'shown: Orvanta - Brisvane (V1.0)' <<<"$shown" || fail "orvanta showed: $shown"
grep -qx 'Qt texts: Отмена' <<<"$shown" || fail "Qt's texts are not Russian: $shown"

desktop-file-validate "$prefix/share/applications/org.orvanta.Orvanta.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.orvanta.Orvanta.metainfo.xml"
echo "installcheck: $deb installed and working"
