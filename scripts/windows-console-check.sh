#!/usr/bin/env bash
# Checks what a Russian administrator reads in a console: runs `wine cmd` in a tmux pane under a
# Russian locale (console code page 866), lets the unpacked zip's orvanta-cli.exe list the
# example from a folder with a Cyrillic name and name a missing Данные\нет.xml, runs a .cmd
# file saved as UTF-8 without chcp 65001, and reads the pane: the fields as this
# system's orvanta-cli lists them, the message with backslashes, the hint at the code page.
# Usage: windows-console-check.sh BUILD_DIR HOST_ORVANTA_CLI, after windows-zip-check.sh, with
# WINEPREFIX set.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
hostcli=$(realpath "$2")
wine=$(command -v wine || echo /usr/lib/wine/wine64)

scripts/setup.sh tmux locales
if ! locale -a | grep -qix 'ru_RU.utf8'; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "console: generating the locale ru_RU.UTF-8"
    "${sudo[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi

export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8

app=$(echo "$build"/zip-check/unpacked/orvanta-*-win64)
[ -f "$app/orvanta-cli.exe" ] || { echo "console: no unpacked zip in $build/zip-check" >&2; exit 1; }
check=$build/console-check
folder=$check/Брисвейн
rm -rf "$check"
mkdir -p "$folder/Данные"
cp "$app/examples/Config.xml" "$folder/"
(cd "$folder" && "$hostcli" list Config.xml main) >"$check/expected.txt"
grep -q '[А-Яа-я]' "$check/expected.txt" || { echo "console: the example lists no Cyrillic" >&2; exit 1; }
cli="Z:${app//\//\\}\\orvanta-cli.exe"
missing="Z:${folder//\//\\}\\Данные\\нет.xml"

# A server of its own, which takes this environment, and a pane wide enough for every line.
socket=$check/tmux.socket
tmux=(tmux -u -S "$socket")
"${tmux[@]}" new-session -d -x 250 -y 50 -c "$folder" "$wine cmd"
trap '"${tmux[@]}" kill-server 2>/dev/null || true' EXIT
pane=$check/pane.txt
prompts() {
    "${tmux[@]}" capture-pane -p -J >"$pane"
    grep -c 'Брисвейн>' "$pane" || true
}
# Each command is typed once cmd shows its prompt: what is typed before goes to the terminal.
typed() {
    local before=$1
    for _ in $(seq 120); do
        [ "$(prompts)" -gt "$before" ] && break
        sleep 0.5
    done
    [ "$(prompts)" -gt "$before" ] || { echo "console: wine cmd shows no prompt; the pane:" >&2; cat "$pane" >&2; exit 1; }
    [ -z "$2" ] || { "${tmux[@]}" send-keys -l "$2"; "${tmux[@]}" send-keys Enter; }
}
# A batch file saved as UTF-8, as an editor saves it, without chcp: cmd reads it in code page
# 866 and the name arrives as box-drawing characters, which the message puts down to the code
# page. (The cure, chcp 65001 at its top, stops Wine's cmd with a stack overflow.)
printf '@"%s" set Config.xml main Text9 --name "Новое поле" -o -\r\n' "$cli" >"$folder/misread.cmd"
typed 0 "\"$cli\" list Config.xml main"
typed 1 "\"$cli\" list Данные\\нет.xml main"
typed 2 "misread.cmd"
typed 3 ""

failed=0
while IFS= read -r line; do
    # The console shows a TAB as the blanks up to the next stop.
    pattern=$(printf '%s' "$line" | sed 's/[][\\.*^$]/\\&/g; s/\t/ +/g')
    grep -qE "^$pattern\$" "$pane" || { echo "console: the pane lacks the line \"$line\"" >&2; failed=1; }
done <"$check/expected.txt"
message="orvanta-cli: cannot read $missing: no such file"
grep -qxF "$message" "$pane" || { echo "console: the pane lacks \"$message\"" >&2; failed=1; }
hint="the console's or the batch file's code page may be the cause"
grep -qF "$hint" "$pane" || { echo "console: the pane lacks \"$hint\" for misread.cmd" >&2; failed=1; }
if [ $failed != 0 ]; then
    echo "console: the pane:" >&2
    cat "$pane" >&2
    exit 1
fi
echo "console: wine cmd (code page 866) shows orvanta-cli.exe's Russian fields, its message with backslashes and, for a UTF-8 .cmd file, the hint at the code page"
