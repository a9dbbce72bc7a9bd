#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer and runs each for FUZZ_SECONDS (60 by
# default) from its seed corpus. Fails on the first finding; prints the executions of each.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON -DQUORVEL_WERROR=ON >/dev/null
targets=$(cut -d' ' -f1 "$build/fuzz/targets.txt")
cmake --build "$build" -j "$(nproc)" --target $targets
while read -r name corpus; do
  work=$(mktemp -d)
  echo "== $name: ${seconds}s from $corpus"
  # New inputs go to a scratch corpus; the seeds in the repo are only read.
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$build/fuzz/$name-" "$work" "$corpus" \
      >"$build/fuzz/$name.log" 2>&1; then
    tail -n 40 "$build/fuzz/$name.log"
    echo "FAILED: $name found a fault (input saved as $build/fuzz/$name-*)"
    exit 1
  fi
  grep -E 'stat::number_of_executed_units' "$build/fuzz/$name.log" | sed "s/^/  $name: /"
  rm -rf "$work"
done <"$build/fuzz/targets.txt"
