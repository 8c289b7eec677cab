#!/usr/bin/env bash
# Sets up, builds and starts the editor on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # A virtual display (xvfb-run) would show the window to nobody.
    echo "orvanta: there is no display: run it on a desktop, or log in with ssh -X; it is built in build/app/orvanta" >&2
    exit 1
fi
exec build/app/orvanta
