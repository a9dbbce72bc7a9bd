#!/usr/bin/env bash
# Builds everything (programs, tests, benchmarks) as Release with GCC and with Clang, warnings as
# errors: the optimisers' warnings differ from those of the test build's type. Builds only.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
for compiler in gcc:g++ clang:clang++; do
  build="build-release-${compiler%%:*}"
  echo "== Release build with ${compiler#*:} in $build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="${compiler%%:*}" \
    -DCMAKE_CXX_COMPILER="${compiler#*:}" -DQUORVEL_WERROR=ON >/dev/null
  # The build's output only when it fails: the compiler's messages are then at its end.
  cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 ||
    { tail -n 60 "$build/build.log"; echo "compilers: the build in $build failed"; exit 1; }
done
