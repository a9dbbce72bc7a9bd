#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (the preset fuzz) and runs each for FUZZ_SECONDS (60 by
# default) from its seed corpus, as many at a time as there are cores. Fails when a target
# finds a fault; prints the executions of each.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
jobs=${JOBS:-$(nproc)}
bash scripts/logged.sh "$build/configure.log" cmake --preset fuzz
targets=$(cut -d' ' -f1 "$build/fuzz/targets.txt")
echo "== Building the fuzz targets in $build/ (log: $build/build.log)"
bash scripts/logged.sh "$build/build.log" cmake --build "$build" -j "$jobs" --target $targets

# Runs one target; its log and exit status are kept ($build/fuzz/NAME.log, NAME.status), and a
# finding is saved as $build/fuzz/NAME-*.
fuzz_one() {
  local name=$1 corpus=$2 work status=0
  work=$(mktemp -d)
  # New inputs go to a scratch corpus; the seeds in the repo are only read.
  "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$build/fuzz/$name-" "$work" "$corpus" \
    >"$build/fuzz/$name.log" 2>&1 || status=$?
  rm -rf "$work"
  echo "$status" >"$build/fuzz/$name.status"
}

names=()
while read -r name corpus; do
  echo "== $name: ${seconds}s from $corpus"
  rm -f "$build/fuzz/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$name" "$corpus" &
  names+=("$name")
done <"$build/fuzz/targets.txt"
wait

failed=0
for name in "${names[@]}"; do
  if [ "$(cat "$build/fuzz/$name.status" 2>/dev/null)" = 0 ]; then
    grep -E 'stat::number_of_executed_units' "$build/fuzz/$name.log" | sed "s/^/  $name: /"
  else
    tail -n 40 "$build/fuzz/$name.log"
    echo "FAILED: $name found a fault (input saved as $build/fuzz/$name-*)"
    failed=1
  fi
done
exit $failed
