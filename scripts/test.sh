#!/usr/bin/env bash
# Sets up, builds and runs every test on a fresh Debian machine: the suite in the normal build;
# the Debian package built, installed and started; then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) in which each fuzz target runs for a bounded time
# (ORVANTA_FUZZ_SECONDS, 60 by default) and the whole suite again; last the Windows stage
# (scripts/windows.sh) wherever its Qt for Windows is at hand.
set -euo pipefail
cd "$(dirname "$0")/.."
llvm=${ORVANTA_LLVM_VERSION:-14}
scripts/setup.sh "clang-$llvm" "libclang-rt-$llvm-dev" "llvm-$llvm"
export QT_QPA_PLATFORM=offscreen
# The windows are built and tested wherever their sources are in the tree.
gui=OFF
[ -f app/CMakeLists.txt ] && gui=ON

scripts/build.sh build -DORVANTA_GUI=$gui
(cd build && ctest --output-on-failure --no-tests=error --timeout 600 -j "$(nproc)")
# The Debian package, installed on this machine and tried from where it put the program.
if [ $gui = ON ]; then
    scripts/installcheck.sh build
fi

# pugixml's source, fetched once into the build tree, is compiled there with the fuzzer's
# instrumentation.
pugixml=$(scripts/pugixml-source.sh build-sanitize/pugixml-source)
scripts/build.sh build-sanitize -DCMAKE_CXX_COMPILER="clang++-$llvm" -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DORVANTA_SANITIZE=ON -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF -DORVANTA_GUI=$gui \
    "-DORVANTA_PUGIXML_SOURCE=$pugixml"
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-$llvm
scripts/fuzz.sh build-sanitize "${ORVANTA_FUZZ_SECONDS:-60}"
(cd build-sanitize && ctest --output-on-failure --no-tests=error --timeout 900 -j "$(nproc)")

if [ -n "${ORVANTA_WINDOWS_PREFIX:-}" ] || [ -f ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz ]; then
    scripts/windows.sh
else
    echo "test: Windows stage skipped: neither ORVANTA_WINDOWS_PREFIX nor ../shared/windows/mingw64-qt6.4.2-pugixml1.13.tar.xz is there"
fi
