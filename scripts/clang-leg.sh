#!/usr/bin/env bash
# The Clang leg of scripts/test.sh: a clang build of the whole product with the lock annotations checked as
# errors, then every fuzz target as a libFuzzer binary under AddressSanitizer and UndefinedBehaviorSanitizer,
# all of them sharing one time budget. Any finding fails the leg; its input is kept under
# build-clang/fuzz/findings/ and goes into the target's corpus with the fix.
# FUZZ_BUDGET_SECONDS (default 120) is the fuzzing time of all targets together, in processor seconds: each
# target gets its share (at least 10 s) and as many run at once as there are processors.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANTA_SANITIZE=ON -DCORVANTA_FUZZ_COVERAGE=ON \
    -DCORVANTA_BUILD_TESTS=OFF -DCORVANTA_BUILD_FUZZ=ON -DCORVANTA_BUILD_BENCH=OFF
cmake --build build-clang -j"$(nproc)"

manifest=build-clang/fuzz/fuzz-targets.txt
mapfile -t targets < "$manifest"
((${#targets[@]})) || { echo "no fuzz target in $manifest" >&2; exit 1; }
budget=${FUZZ_BUDGET_SECONDS:-120}
share=$((budget / ${#targets[@]}))
((share >= 10)) || share=10
findings=build-clang/fuzz/findings
rm -rf "$findings"
mkdir -p "$findings"
echo "Fuzzing ${#targets[@]} targets for ${share} s each, $(nproc) at a time"

# intercept_tls_get_addr=0: as in scripts/test.sh, for the leak checker's tracer on run-time-loaded TLS.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export findings share
# Each target's own output goes to a log beside its findings and is shown only when it fails.
run_target() {
    read -r binary corpus found <<< "$1"
    local name log
    name=$(basename "$binary")
    log="$findings/$name.log"
    mkdir -p "$found"
    if "$binary" -max_total_time="$share" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/$name-" "$found" "$corpus" > "$log" 2>&1; then
        echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding"
    else
        echo "fuzz $name: FINDING (inputs: $findings/$name-*)"
        tail -n 60 "$log"
        return 1
    fi
}
export -f run_target
printf '%s\n' "${targets[@]}" | xargs -d '\n' -P "$(nproc)" -I{} bash -c 'run_target "$1"' _ {}
echo "Fuzzing: ${#targets[@]} passed, 0 failed"
