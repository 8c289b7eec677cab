# Sourced by the Windows checks. window_shown TITLE PID: waits up to a minute for a window named
# TITLE while process PID lives; succeeds once it shows.
window_shown() {
    local title=$1 pid=$2
    for _ in $(seq 600); do
        xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\"" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
