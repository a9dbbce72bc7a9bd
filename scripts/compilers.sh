#!/usr/bin/env bash
# Builds everything (programs, tests, benchmarks) as Release with GCC and with Clang, warnings as
# errors (the presets release-gcc and release-clang): the optimisers' warnings differ from those
# of the test build's type. Builds only.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
for compiler in gcc clang; do
  build="build-release-$compiler"
  echo "== Release build with $compiler in $build/ (log: $build/build.log)"
  bash scripts/logged.sh "$build/configure.log" cmake --preset "release-$compiler"
  bash scripts/logged.sh "$build/build.log" cmake --build "$build" -j "$jobs"
done
