#!/usr/bin/env bash
# Builds the Debian package of a build tree and checks it without installing it: lintian passes
# it without an error or a warning; its Depends name the libraries and Qt's Russian texts, and
# this machine has each of them; unpacked into a throwaway root (dpkg-deb -x), its orvanta-cli
# lists the example and writes and reads back a workbook, and its orvanta starts (offscreen) until
# its main window shows, speaking Qt's Russian texts; its desktop entry and metainfo pass their
# validators. Nothing is installed, so the machine stays as it was.
# Usage: scripts/installcheck.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
fail() { echo "installcheck: $*" >&2; exit 1; }

rm -f "$build"/orvanta_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(realpath "$(ls "$build"/orvanta_*.deb)")
echo "installcheck: $deb"

lintian --allow-root --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in $deb"

# Every dependency names a package this machine has in a version that satisfies it, so that the
# program run from the throwaway root below sees what an installation would.
depends=$(dpkg-deb -f "$deb" Depends)
echo "installcheck: Depends: $depends"
for needed in qt6-translations-l10n libqt6widgets6 libqt6gui6 libqt6core6 libpugixml1v5 libxlsxwriter4 libminizip1; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends of $deb lacks $needed: $depends"
done
satisfied() { # one alternative: NAME [(OP VERSION)]
    local name op version installed
    read -r name op version <<<"$(sed 's/[()]/ /g' <<<"$1")"
    installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null) || return 1
    [[ $installed == "install ok installed "* ]] || return 1
    [ -z "$op" ] || dpkg --compare-versions "${installed##* }" "$op" "$version"
}
IFS=, read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    IFS='|' read -ra alternatives <<<"$clause"
    ok=0
    for alternative in "${alternatives[@]}"; do
        satisfied "$alternative" && { ok=1; break; }
    done
    [ $ok = 1 ] || fail "this machine does not have what $deb depends on:$clause"
done

root=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-installcheck.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
prefix=$root/usr
for file in bin/orvanta bin/orvanta-cli share/applications/org.orvanta.Orvanta.desktop \
        share/metainfo/org.orvanta.Orvanta.metainfo.xml share/icons/hicolor/48x48/apps/orvanta.png \
        share/icons/hicolor/scalable/apps/orvanta.svg share/doc/orvanta/copyright share/doc/orvanta/changelog.gz; do
    [ -f "$prefix/$file" ] || fail "the package holds no /usr/$file"
done

expected=$(printf 'Number3\tСумма\tНет\nText4\t***\tДа')
listed=$("$prefix/bin/orvanta-cli" list examples/Config.xml main) || fail "orvanta-cli list failed"
[ "$listed" = "$expected" ] || fail "orvanta-cli list printed: $listed"
# A workbook out and back in: libxlsxwriter, minizip and zlib are there and do their part.
"$prefix/bin/orvanta-cli" export examples/Config.xml main -o "$root/main.xlsx" || fail "orvanta-cli export -o main.xlsx failed"
"$prefix/bin/orvanta-cli" import examples/Config.xml main "$root/main.xlsx" -o "$root/imported.xml" ||
    fail "orvanta-cli import main.xlsx failed"
"$prefix/bin/orvanta-cli" resave examples/Config.xml main -o "$root/resaved.xml" || fail "orvanta-cli resave failed"
cmp "$root/imported.xml" "$root/resaved.xml" || fail "a workbook exported and imported does not give the file back"

# The program closes itself once its main window is on screen; the C locale has no Qt texts of
# its own, so the Russian ones from qt6-translations-l10n must be there.
shown=$(LC_ALL=C.UTF-8 LANGUAGE= QT_QPA_PLATFORM=offscreen ORVANTA_QUIT_WHEN_SHOWN=1 \
        timeout 60 "$prefix/bin/orvanta" 2>/dev/null) || fail "orvanta did not start and close (status $?)"
grep -qx 'shown: Orvanta - Brisvane (V1.0)' <<<"$shown" || fail "orvanta showed: $shown"
grep -qx 'Qt texts: Отмена' <<<"$shown" || fail "Qt's texts are not Russian: $shown"

desktop-file-validate "$prefix/share/applications/org.orvanta.Orvanta.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.orvanta.Orvanta.metainfo.xml"
echo "installcheck: $(basename "$deb") is lintian-clean and works unpacked"
