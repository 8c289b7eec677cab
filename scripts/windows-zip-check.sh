#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: packs it with CPack, unpacks it into an empty folder,
# compares what its orvanta-cli.exe lists of the example with what this system's orvanta-cli
# lists, that its workbooks are Linux's and that it reads what openpyxl changed in one as Linux
# does, checks that its README.txt is Russian with CR LF line ends, and starts its orvanta.exe
# with the windows platform until the main window shows, kept as a screenshot
# (BUILD_DIR/orvanta-windows.png).
# Usage: windows-zip-check.sh BUILD_DIR HOST_ORVANTA_CLI, with WINEPREFIX and DISPLAY set.
set -euo pipefail
. "$(dirname "$0")/wine-window.sh"
build=$(realpath "$1")
hostcli=$(realpath "$2")
source=$(realpath "$(dirname "$0")/..")
wine=$(command -v wine || echo /usr/lib/wine/wine64)
title="Orvanta - Brisvane (V1.0)"
winpath() { echo "Z:${1//\//\\}"; }

rm -f "$build"/orvanta-*-win64.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(echo "$build"/orvanta-*-win64.zip)
check=$build/zip-check
rm -rf "$check"
mkdir -p "$check/unpacked"
unzip -q "$zip" -d "$check/unpacked"
app=$(echo "$check"/unpacked/orvanta-*-win64)
for file in orvanta.exe orvanta-cli.exe platforms/qwindows.dll translations/qtbase_ru.qm examples/Config.xml README.txt; do
    [ -f "$app/$file" ] || { echo "zip: $(basename "$zip") lacks $file" >&2; exit 1; }
done
# The README a Russian user opens in Notepad: Russian, every line ended by CR LF.
readme=$app/README.txt
grep -q 'распакуйте всю папку' "$readme" && grep -q 'MSI (orvanta-' "$readme" ||
    { echo "zip: README.txt is not the Russian one" >&2; exit 1; }
if [ "$(tr -cd '\n' <"$readme" | wc -c)" != "$(grep -c $'\r$' "$readme")" ] || [ -n "$(tail -c1 "$readme" | tr -d '\n')" ]; then
    echo "zip: README.txt has a line not ended by CR LF" >&2
    exit 1
fi

# Nothing of the build tree on the path: the zip carries what it needs.
unset WINEPATH

for section in main journal additional; do
    (cd "$app" && "$wine" orvanta-cli.exe list examples/Config.xml "$section") >"$check/windows-$section.txt"
    (cd "$app" && "$hostcli" list examples/Config.xml "$section") >"$check/linux-$section.txt"
    if ! cmp "$check/linux-$section.txt" "$check/windows-$section.txt"; then
        echo "zip: orvanta-cli.exe list ... $section differs from Linux:" >&2
        od -c "$check/windows-$section.txt" | head -20 >&2
        exit 1
    fi
done
echo "zip: $(basename "$zip"): orvanta-cli.exe lists the example byte for byte as on Linux"

# Workbooks: the same bytes as Linux writes; changed by openpyxl (tests/workbook.py), read back
# as Linux reads them, and a number in a cell refused with the cell's name.
workbook() { /usr/bin/python3 "$source/tests/workbook.py" "$@"; }
(cd "$app" && "$wine" orvanta-cli.exe export examples/Config.xml main -o "$(winpath "$check/windows.xlsx")") ||
    { echo "zip: orvanta-cli.exe export -o windows.xlsx failed" >&2; exit 1; }
(cd "$app" && "$hostcli" export examples/Config.xml main -o "$check/linux.xlsx")
cmp "$check/linux.xlsx" "$check/windows.xlsx" || { echo "zip: orvanta-cli.exe export -o .xlsx differs from Linux" >&2; exit 1; }
workbook set "$check/windows.xlsx" "$check/changed.xlsx" B2 text "$(printf 'Новое имя')"
(cd "$app" && "$wine" orvanta-cli.exe import examples/Config.xml main "$(winpath "$check/changed.xlsx")" -o - -q) >"$check/windows-imported.xml"
(cd "$app" && "$hostcli" import examples/Config.xml main "$check/changed.xlsx" -o - -q) >"$check/linux-imported.xml"
cmp "$check/linux-imported.xml" "$check/windows-imported.xml" ||
    { echo "zip: orvanta-cli.exe import of a workbook changed by openpyxl differs from Linux" >&2; exit 1; }
grep -q "$(printf 'Новое имя' | iconv -f UTF-8 -t CP1251)" "$check/windows-imported.xml" ||
    { echo "zip: the name changed by openpyxl is not in what orvanta-cli.exe imported" >&2; exit 1; }
workbook set "$check/windows.xlsx" "$check/number.xlsx" B3 number 7
status=0
(cd "$app" && "$wine" orvanta-cli.exe import examples/Config.xml main "$(winpath "$check/number.xlsx")" -o -) >/dev/null 2>"$check/number.err" || status=$?
[ $status = 1 ] && grep -q 'cell B3 holds the number 7, not text' "$check/number.err" ||
    { echo "zip: orvanta-cli.exe import of a number cell: status $status, $(cat "$check/number.err")" >&2; exit 1; }
echo "zip: orvanta-cli.exe writes the workbook Linux writes and reads openpyxl's changes as Linux does"

(cd "$app" && exec "$wine" orvanta.exe) &
editor=$!
shown=0
window_shown "$title" $editor && shown=1
if [ $shown = 1 ]; then
    sleep 2 # until it has painted
    import -window root "$build/orvanta-windows.png"
fi
kill $editor 2>/dev/null || true
wait $editor 2>/dev/null || true
if [ $shown != 1 ]; then
    echo "zip: orvanta.exe showed no window \"$title\"" >&2
    exit 1
fi
echo "zip: orvanta.exe shows its main window; screenshot in $build/orvanta-windows.png"
