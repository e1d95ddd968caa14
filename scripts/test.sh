#!/usr/bin/env bash
# Sets up, builds the sanitized test tree and runs every test (window tests under a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-test -DCORVANTA_SANITIZE=ON -DCORVANTA_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-test --output-on-failure -j"$(nproc)"
