#!/usr/bin/env bash
# Sets up and runs every check: the format check, the sanitized test tree (each case alone under CTest, then
# each test binary whole, window tests under a virtual display), the concurrency tests under
# ThreadSanitizer, and the Clang leg (lock annotations as errors, libFuzzer runs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-test -DCORVANTA_SANITIZE=ON -DCORVANTA_BUILD_BENCH=OFF
scripts/check-format.sh

# intercept_tls_get_addr=0: up to GCC 13 and LLVM 16 the sanitizers' __tls_get_addr interceptor takes a
# thread-local block of a library loaded at run time (PoCL, the plug-ins) for one of an old glibc when its
# address falls at one offset in its page, and LeakSanitizer's tracer then faults on the words before it. The
# option can go once the runtimes are GCC 14 or LLVM 17 or later.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The launcher the window tests run through: it bounds its waits on the display server.
display=(tests/support/own-display.sh)
# Test names stay the same from build to build: a parameter printed as raw bytes (addresses even) would not.
if ctest --test-dir build-test -N | grep -E -- '-byte object <'; then
    echo "These test names print raw parameter bytes: give the parameter a PrintTo or name the cases" >&2
    exit 1
fi
"${display[@]}" ctest --test-dir build-test --output-on-failure -j"$(nproc)"
"${display[@]}" scripts/run-whole-binaries.py build-test

# The concurrency tests again, under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_TSAN=ON -DCORVANTA_BUILD_BENCH=OFF
cmake --build build-tsan -j"$(nproc)" --target corvanta_tsan_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L tsan --output-on-failure -j"$(nproc)"

scripts/clang-leg.sh
