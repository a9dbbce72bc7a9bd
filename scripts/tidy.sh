#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy, every finding an error, over the C++ sources of the
# Linux build (the compile commands of build-release-clang, which `make compilers` configures):
# scripts/tidy.sh [FILE...], every source file by default.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-release-clang
[ -f "$build/compile_commands.json" ] ||
  bash scripts/logged.sh "$build/configure.log" cmake --preset release-clang
if [ $# -gt 0 ]; then
  files=("$@")
else
  # Windows-only files are not in this build's commands.
  mapfile -t files < <(git ls-files '*.cc' | grep -v -E '(_win32|win32_util)\.cc$|^tests/windows/')
fi
echo "== clang-tidy on ${#files[@]} files (log: $build/tidy.log)"
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "${JOBS:-$(nproc)}" -n 4 clang-tidy -p "$build" --quiet >"$build/tidy.log" 2>&1 ||
  status=$?
if [ "$status" -ne 0 ]; then
  grep -E -A 3 '(warning|error): ' "$build/tidy.log" | grep -v 'warnings generated' | head -n 80
  echo "clang-tidy found the faults above"
fi
exit "$status"
