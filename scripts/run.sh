#!/usr/bin/env bash
# Sets up, builds and starts the editor on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "orvanta: there is no display. Run it on a desktop, or start a virtual one:" >&2
    echo "  apt-get install xvfb && xvfb-run build/app/orvanta" >&2
    exit 1
fi
exec build/app/orvanta
