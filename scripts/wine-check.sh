# Sourced by the Windows package checks, which take BUILD_DIR HOST_ORVANTA_CLI: sets $build and
# $hostcli from them, $source (the source tree), $wine and $title (the main window's), and defines
# winpath PATH (the path as Wine's Z: drive names it) and window_shown.
build=$(realpath "$1")
hostcli=$(realpath "$2")
source=$(realpath "$(dirname "$0")/..")
wine=$(command -v wine || echo /usr/lib/wine/wine64)
title="Orvanta - Brisvane (V1.0)"
winpath() { echo "Z:${1//\//\\}"; }

# window_shown TITLE PID: waits up to a minute for a window named TITLE while process PID lives;
# succeeds once it shows.
window_shown() {
    local title=$1 pid=$2
    for _ in $(seq 600); do
        xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\"" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
