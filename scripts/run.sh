#!/usr/bin/env bash
# Sets up, builds and starts the editor on a fresh Debian machine: scripts/run.sh [FILE]
# It starts in the folder it was called from, so that FILE, or a relative path typed into the
# editor, is taken from there. Only the editor is built: the tests take minutes on a small machine.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
"$source/scripts/setup.sh"
cmake --preset dev -S "$source" -B "$source/build" > /dev/null
cmake --build "$source/build" --target orvanta
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A virtual display (xvfb-run) would show the window to nobody.
    echo "orvanta: there is no display: run it on a desktop, or log in with ssh -X; it is built in $source/build/app/orvanta" >&2
    exit 1
fi
exec "$source/build/app/orvanta" "$@"
