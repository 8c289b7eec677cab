#!/usr/bin/env bash
# Checks the MSI as an administrator rolls it out: builds it (target msi), installs it silently,
# finds the programs in Program Files\Orvanta, the Start-menu shortcut and the uninstall entry
# with the version, its folder on the system PATH (a new cmd runs orvanta-cli; removed again with
# it), compares what the installed orvanta-cli.exe lists of the example with what
# this system's orvanta-cli lists, starts the installed orvanta.exe until its main window shows,
# then removes it silently and checks that nothing of it is left. Its texts are checked with
# msiinfo first: Russian, and a shortcut without a fixed start folder. Before all that, an older
# version (the same files as 1.0.0.0) is installed, which the real one must replace.
# Usage: windows-msi-check.sh BUILD_DIR HOST_ORVANTA_CLI, with WINEPREFIX and DISPLAY set.
set -euo pipefail
. "$(dirname "$0")/wine-window.sh"
build=$(realpath "$1")
hostcli=$(realpath "$2")
source=$(realpath "$(dirname "$0")/..")
wine=$(command -v wine || echo /usr/lib/wine/wine64)
title="Orvanta - Brisvane (V1.0)"
fail() { echo "msi: $*" >&2; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }

cmake --build "$build" --target msi >/dev/null
msi=$(echo "$build"/orvanta-*-win64.msi)
[ -f "$msi" ] || fail "the target msi made no $build/orvanta-*-win64.msi"
version=$(basename "$msi" | sed 's/^orvanta-\(.*\)-win64\.msi$/\1/')
echo "msi: $(basename "$msi"): $(stat -c %s "$msi") bytes"

# What Windows Installer shows a Russian administrator, as the package holds it (code page 1251).
msiinfo export "$msi" _ForceCodepage | tr -d '\r\0' | grep -qx "$(printf '1251\t_ForceCodepage')" ||
    fail "the database's code page is not 1251"
msiinfo suminfo "$msi" | grep -qx 'Template: x64;1049' || fail "the summary's language is not 1049: $(msiinfo suminfo "$msi")"
msiinfo export "$msi" Property | tr -d '\r' | grep -qx "$(printf 'ProductLanguage\t1049')" || fail "ProductLanguage is not 1049"
msiinfo export "$msi" LaunchCondition | tr -d '\r' | grep -qx "$(printf 'NOT NEWERFOUND\tУже установлена более новая версия Orvanta.')" ||
    fail "the downgrade message is not Russian: $(msiinfo export "$msi" LaunchCondition)"
# Shortcut, Directory_, Name, Component_, Target, Arguments, Description, Hotkey, Icon_, IconIndex, ShowCmd, WkDir
shortcut=$(msiinfo export "$msi" Shortcut | tr -d '\r' | awk -F'\t' '$1 == "OrvantaShortcut"')
[ "$(echo "$shortcut" | cut -f7)" = "Редактор настройки полей Brisvane" ] || fail "the shortcut's description is not Russian: $shortcut"
[ -z "$(echo "$shortcut" | cut -f12)" ] || fail "the shortcut has a fixed start folder: $shortcut"
echo "msi: Russian (code page 1251, language 1049): the downgrade message and the shortcut's description; the shortcut has no fixed start folder"
# No file of the program's is a person's: the example stands in examples\ and is read-only, so
# that the editor saves no change over it that an upgrade would replace. Wine's msiexec sets no
# read-only attribute, so the package's tables are what is checked.
msiinfo export "$msi" Component | tr -d '\r' | awk -F'\t' '$1 == "Example" && $3 == "ExamplesDir"' | grep -q . ||
    fail "the example is not in examples: $(msiinfo export "$msi" Component | grep Example)"
msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' '$1 == "Config.xml" && $7 == 513' | grep -q . ||
    fail "the example is not read-only: $(msiinfo export "$msi" File | grep Config)"
echo "msi: the example is examples\\Config.xml, read-only"

drive=$WINEPREFIX/drive_c
app="$drive/Program Files/Orvanta"
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The uninstall entries that name Orvanta, one "DisplayName DisplayVersion {ProductCode}" line each.
products() {
    "$wine" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
        function flush() { if (name == "Orvanta") print name, version, code; name = ""; version = "" }
        /^HKEY_/ { flush(); code = $0; sub(/.*\\/, "", code) }
        $1 == "DisplayName" { name = $3 }
        $1 == "DisplayVersion" { version = $3 }
        END { flush() }'
}
entries() { products | cut -d' ' -f1-2; }
shortcuts() { find "$drive" -iname 'Orvanta.lnk' 2>/dev/null; }
# The system's PATH, as a new process gets it.
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
systempath() { "$wine" reg query "$environment" /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
onpath() { systempath | tr ';' '\n' | grep -cix 'C:\\Program Files\\Orvanta\\\?' || true; }
# What an interrupted run left in this prefix goes first.
products | while read -r _ _ code; do "$wine" msiexec /x "$code" /qn || true; done
[ -z "$(entries)" ] && [ ! -e "$app" ] || fail "Orvanta stays installed in $WINEPREFIX: $(entries)"

# An older version, built from the same files, for the real one to replace.
older=$build/msi/orvanta-1.0.0.0-win64.msi
(cd "$build/msi" && wixl --arch x64 -D Version=1.0.0.0 -D UpgradeBelow=1.0.1 -D SourceDir=files \
    -D IconFile=orvanta.ico -o "$older" "$source/packaging/windows/orvanta.wxs")
"$wine" msiexec /i "$(winpath "$older")" /qn || fail "msiexec /i $(basename "$older") /qn failed (status $?)"
[ "$(entries)" = "Orvanta 1.0.0.0" ] || fail "after installing 1.0.0.0 the uninstall entries are: $(entries)"

example=$app/examples/Config.xml
[ -f "$example" ] && [ ! -e "$app/Config.xml" ] || fail "1.0.0.0 did not put its example into examples\\ alone"

pathbefore=$(systempath)
"$wine" msiexec /i "$(winpath "$msi")" /qn || fail "msiexec /i $(basename "$msi") /qn failed (status $?)"
[ "$(entries)" = "Orvanta $version" ] || fail "the uninstall entries are not one of Orvanta $version: $(entries)"
for file in orvanta.exe orvanta-cli.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
        platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_ru.qm examples/Config.xml README.txt; do
    [ -f "$app/$file" ] || fail "the installation lacks $app/$file"
done
[ -n "$(shortcuts)" ] || fail "no Start-menu shortcut Orvanta.lnk under $drive"
echo "msi: installed into C:\\Program Files\\Orvanta, replacing 1.0.0.0, with a Start-menu shortcut and the uninstall entry Orvanta $version"

# The program's folder on the system's PATH, once, behind what stood there; a new cmd finds
# orvanta-cli in another folder.
[ "$(onpath)" = 1 ] || fail "the system PATH does not hold C:\\Program Files\\Orvanta once: $(systempath)"
[ "$(systempath)" != "$pathbefore" ] && [[ "$(systempath)" == "$pathbefore;"* ]] ||
    fail "the system PATH lost what it held: before $pathbefore, now $(systempath)"
called=$(cd "$build" && "$wine" cmd /c orvanta-cli --version | tr -d '\r') || fail "cmd /c orvanta-cli --version failed in a new cmd"
[ "$called" = "orvanta-cli $version" ] || fail "cmd /c orvanta-cli --version printed: $called"
echo "msi: C:\\Program Files\\Orvanta is on the system PATH: a new cmd runs orvanta-cli"

# Only what the installation holds: nothing of the build tree on the path.
check=$build/msi-check
rm -rf "$check"
mkdir -p "$check"
unset WINEPATH
for section in main journal additional; do
    (cd "$app" && "$wine" orvanta-cli.exe list examples/Config.xml "$section") >"$check/windows-$section.txt" ||
        fail "the installed orvanta-cli.exe list Config.xml $section failed"
    (cd "$source/examples" && "$hostcli" list Config.xml "$section") >"$check/linux-$section.txt"
    if ! cmp "$check/linux-$section.txt" "$check/windows-$section.txt"; then
        od -c "$check/windows-$section.txt" | head -20 >&2
        fail "the installed orvanta-cli.exe list ... $section differs from Linux"
    fi
done
echo "msi: the installed orvanta-cli.exe lists the example byte for byte as on Linux"

(cd "$check" && exec "$wine" "C:\\Program Files\\Orvanta\\orvanta.exe") &
editor=$!
shown=0
window_shown "$title" $editor && shown=1
kill $editor 2>/dev/null || true
wait $editor 2>/dev/null || true
[ $shown = 1 ] || fail "the installed orvanta.exe showed no window \"$title\""
echo "msi: the installed orvanta.exe shows its main window"

"$wine" msiexec /x "$(winpath "$msi")" /qn || fail "msiexec /x $(basename "$msi") /qn failed (status $?)"
[ -z "$(entries)" ] || fail "after msiexec /x the uninstall entries still hold: $(entries)"
[ ! -e "$app" ] || fail "after msiexec /x $app is still there: $(find "$app" | head)"
[ -z "$(shortcuts)" ] || fail "after msiexec /x the shortcut is still there: $(shortcuts)"
! "$wine" reg query 'HKLM\Software\Orvanta' >/dev/null 2>&1 || fail "after msiexec /x HKLM\\Software\\Orvanta is still there"
# Wine leaves the ";" that the install put before the folder.
pathafter=$(systempath)
[ "$(onpath)" = 0 ] && [ "${pathafter%;}" = "$pathbefore" ] ||
    fail "after msiexec /x the system PATH is $pathafter, not $pathbefore as before"
echo "msi: msiexec /x removed it all: files, shortcut, registry, uninstall entry, its folder on PATH"
