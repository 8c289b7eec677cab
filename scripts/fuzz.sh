#!/usr/bin/env bash
# Runs each fuzz target of a build for a bounded time, seeded from the test fixtures.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
# libFuzzer takes 0 as no limit at all.
[ "$seconds" -gt 0 ] || { echo "fuzz: skipped (0 seconds)"; exit 0; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in fuzz_document fuzz_section fuzz_layoutscan fuzz_workbook; do
    corpus="$build/fuzz/corpus/$target"
    artifacts="$build/fuzz/artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    log="$build/fuzz/$target.log"
    echo "fuzz: $target for ${seconds}s"
    if ! "$build/fuzz/$target" "$corpus" tests/data fuzz/seeds \
            -dict=fuzz/orvanta.dict -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
            -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$artifacts" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "fuzz: $target failed; the input is in $artifacts" >&2
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" | sed "s/^/fuzz: $target: /"
done
