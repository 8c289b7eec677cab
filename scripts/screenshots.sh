#!/usr/bin/env bash
# Takes the README's pictures in docs/: the windows on a virtual display (Xvfb) framed by a
# window manager (twm), at scale 1, and the main window and an editor again at scale 2.
# Usage: scripts/screenshots.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs}")
scripts/setup.sh xvfb xauth twm xfonts-base x11-utils
scripts/build.sh build
mkdir -p "$out"

# A fixed folder, so that the path the main window shows is the same on every run.
work=${TMPDIR:-/tmp}/orvanta-screenshots
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Brisvane"
cp examples/Config.xml "$work/Brisvane/Config.xml"
# Window titles in a font that has Cyrillic letters, windows where they ask to be.
cat >"$work/twmrc" <<'TWMRC'
TitleFont "-misc-fixed-bold-r-normal--13-*-*-*-*-*-iso10646-1"
MenuFont "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1"
IconFont "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1"
ResizeFont "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1"
IconManagerFont "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1"
UsePPosition "on"
RandomPlacement
NoGrabServer
DecorateTransients
BorderWidth 1
Color { TitleBackground "steelblue" TitleForeground "white" BorderColor "gray30" }
TWMRC

shoot() { # SCALE SCREEN SUFFIX SCENE...
    local scale=$1 screen=$2 suffix=$3
    shift 3
    LANG=C.UTF-8 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 ${screen}x24 -dpi 96" \
        bash -c 'twm -f "$1" 2>/dev/null & shift
                 # twm has taken over once the root window has children of its own.
                 for _ in $(seq 50); do xwininfo -root -children | grep -q " child" && break; sleep 0.1; done
                 "$@"' _ "$work/twmrc" \
        build/tools/orvanta-screenshots "$work/Brisvane/Config.xml" "$out" "$suffix" "$@"
}
shoot 1 1280x800 "" main-window editor picker delete-question error-file refused-keystroke open-dialog
shoot 2 2560x1600 "@2x" main-window editor
