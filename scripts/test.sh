#!/usr/bin/env bash
# Sets up, builds and runs every test on a fresh Debian machine: the suite in the normal build
# (preset ci: every warning an error); the Debian package checked by lintian and unpacked into a
# throwaway root, where its programs are tried; then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) in which each fuzz target runs for a bounded time
# (ORVANTA_FUZZ_SECONDS, 60 by default) and the whole suite again; last the Windows stage
# (scripts/windows.sh) wherever its Qt for Windows is at hand. It installs missing packages and
# changes nothing else outside the build trees. CMAKE_BUILD_PARALLEL_LEVEL sets the jobs of the
# builds and of ctest, all cores by default.
set -euo pipefail
cd "$(dirname "$0")/.."
llvm=${ORVANTA_LLVM_VERSION:-14}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
timings=()
stage() { # NAME COMMAND...: runs one stage and keeps its time for the summary; a failure ends all
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    timings+=("$(printf '%-12s %4ds' "$name" $((SECONDS - start)))$([ $status = 0 ] || echo " FAILED ($status)")")
    [ $status = 0 ] || exit $status
}
summary() { printf 'test: %s\n' "${timings[@]}"; }
trap 'summary' EXIT

stage setup scripts/setup.sh "clang-$llvm" "libclang-rt-$llvm-dev" "llvm-$llvm"

stage build scripts/build.sh --preset ci build
stage tests ctest --preset ci -j "$CMAKE_BUILD_PARALLEL_LEVEL"
stage package scripts/installcheck.sh build

# pugixml's source, fetched once into the build tree, is compiled there with the fuzzer's
# instrumentation.
start=$SECONDS
pugixml=$(scripts/pugixml-source.sh build-sanitize/pugixml-source)
timings+=("$(printf '%-12s %4ds' pugixml-src $((SECONDS - start)))")
stage sanitize scripts/build.sh --preset sanitize build-sanitize -DCMAKE_CXX_COMPILER="clang++-$llvm" \
    "-DORVANTA_PUGIXML_SOURCE=$pugixml"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-$llvm
stage fuzz scripts/fuzz.sh build-sanitize "${ORVANTA_FUZZ_SECONDS:-60}"
stage san-tests ctest --preset sanitize -j "$CMAKE_BUILD_PARALLEL_LEVEL"

if [ -n "${ORVANTA_WINDOWS_PREFIX:-}" ] || [ -f ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz ]; then
    stage windows scripts/windows.sh
else
    echo "test: Windows stage skipped: neither ORVANTA_WINDOWS_PREFIX nor ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz is there"
fi
