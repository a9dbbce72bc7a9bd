#!/usr/bin/env bash
# Runs the Linux suite of a build (every test but the Windows programs', which
# scripts/wine-test.sh runs): scripts/run-tests.sh BUILD [JOBS] [PRESET]. The whole output goes
# to BUILD/test.log; the terminal shows the summary, and the output of each test that failed.
set -uo pipefail
build=$1
jobs=${2:-$(nproc)}
preset=${3:-default}
log="$build/test.log"
echo "== Running the tests of $build/ (log: $log)"
status=0
ctest --preset "$preset" -j "$jobs" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # Each failed test's result line and the output ctest prints after it, up to the next line of
  # ctest's own.
  awk '/^ *Start +[0-9]+:|^ *[0-9]+\/[0-9]+ Test +#|tests passed, / { show = 0 }
       /^ *[0-9]+\/[0-9]+ Test +#.*\*\*\*|^ *[0-9]+\/[0-9]+ Test +#.*Failed/ { show = 1 }
       show' "$log" | tail -n 300
fi
# The summary: from "N% tests passed" to the end (the failed tests' list, the labels' times).
sed -n '/tests passed, /,$p' "$log"
exit "$status"
