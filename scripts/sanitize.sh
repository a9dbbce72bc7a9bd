#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (the preset asan) and
# runs every test; the full output is in build-asan/build.log and build-asan/test.log.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
bash scripts/logged.sh build-asan/configure.log cmake --preset asan
echo "== Building with the sanitizers in build-asan/ (log: build-asan/build.log)"
bash scripts/logged.sh build-asan/build.log cmake --build build-asan -j "$jobs"
bash scripts/run-tests.sh build-asan "$jobs" asan
