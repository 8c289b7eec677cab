#!/usr/bin/env bash
# Configures and builds one build tree in DIR from a configure preset of CMakePresets.json ("dev"
# unless --preset names another); the options after DIR add to the preset's or override them.
# Usage: scripts/build.sh [--preset NAME] DIR [cmake options...]
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs, all cores by default.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=dev
if [ "${1:-}" = --preset ]; then
    preset=${2:?usage: build.sh [--preset NAME] DIR [cmake options...]}
    shift 2
fi
dir=${1:?usage: build.sh [--preset NAME] DIR [cmake options...]}
shift
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset "$preset" -B "$dir" "$@"
cmake --build "$dir"
