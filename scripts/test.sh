#!/usr/bin/env bash
# Sets up, builds and runs every test on a fresh Debian machine: the suite in the normal build,
# then a build with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in which each fuzz
# target runs for a bounded time (ORVANTA_FUZZ_SECONDS, 60 by default) and the whole suite again,
# then the Windows stage (scripts/windows.sh) wherever its Qt for Windows is at hand.
set -euo pipefail
cd "$(dirname "$0")/.."
llvm=${ORVANTA_LLVM_VERSION:-14}
scripts/setup.sh "clang-$llvm" "libclang-rt-$llvm-dev" "llvm-$llvm"
export QT_QPA_PLATFORM=offscreen
# The windows are built and tested wherever their sources are in the tree.
gui=OFF
[ -f app/CMakeLists.txt ] && gui=ON

scripts/build.sh build -DORVANTA_GUI=$gui
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)")

scripts/build.sh build-sanitize -DCMAKE_CXX_COMPILER="clang++-$llvm" -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DORVANTA_SANITIZE=ON -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF -DORVANTA_GUI=$gui
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-$llvm
scripts/fuzz.sh build-sanitize "${ORVANTA_FUZZ_SECONDS:-60}"
(cd build-sanitize && ctest --output-on-failure --timeout 900 -j "$(nproc)")

if [ -n "${ORVANTA_WINDOWS_PREFIX:-}" ] || [ -f ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz ]; then
    scripts/windows.sh
else
    echo "test: Windows stage skipped: neither ORVANTA_WINDOWS_PREFIX nor ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz is there"
fi
