#!/usr/bin/env bash
# Remakes every bundled sample from its source text: samples/src/NAME.txt becomes samples/NAME.92t,
# the text variable main\NAME, written by the calculator file library through ti92tool.
# Usage: samples/remake.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: samples/remake.sh BUILD_DIR}"
tool="$build/bin/ti92tool"
[ -x "$tool" ] || { echo "remake.sh: $tool is missing (it needs libtifiles-dev)" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
for src in "$here"/src/*.txt; do
  name="$(basename "$src" .txt)"
  "$tool" make "$here/$name.92t" "$name" < "$src"
done
