#!/usr/bin/env bash
# Converts the bundled samples in a scratch folder demo/ (made afresh on every run): shows the
# sizes before, QUORVEL's own commentary, the sizes after and the backups, and has every result
# read back by the calculator file library when ti92tool is built.
# Usage: scripts/demo.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: scripts/demo.sh BUILD_DIR}" && pwd)"
q="$build/bin/quorvel"
huffman="$build/bin/huffman"
tool="$build/bin/ti92tool"
for program in "$q" "$huffman"; do
  [ -x "$program" ] || { echo "demo: $program is missing: build first (make demo)" >&2; exit 1; }
done

demo="$root/demo"
rm -rf "$demo"
mkdir "$demo"
cp "$root"/samples/*.92t "$demo"/
cp "$huffman" "$demo/HUFFMAN.EXE"  # the converter runs the compressor that sits in the folder
cd "$demo"

declare -A before
echo "== In $demo, before:"
printf '%-14s %8s\n' file bytes
for f in *.92t; do
  before[$f]=$(stat -c %s "$f")
  printf '%-14s %8d\n' "$f" "${before[$f]}"
done

echo
echo "== quorvel '*.92t'"
status=0
# quorvel expands the pattern itself, ignoring letter case, as it would under DOS.
"$q" '*.92t' || status=$?
echo "== quorvel ended with exit code $status"

echo
echo "== After:"
printf '%-14s %8s %8s %7s\n' file before after ratio
for f in "${!before[@]}"; do
  after=$(stat -c %s "$f" 2>/dev/null || echo 0)
  printf '%-14s %8d %8d %6d%%\n' "$f" "${before[$f]}" "$after" $((after * 100 / before[$f]))
done | sort

echo
echo "== Backups:"
shopt -s nullglob
backups=(*.bak)
[ ${#backups[@]} -gt 0 ] || echo "(none)"
for b in "${backups[@]}"; do
  same="differs from the original"
  cmp -s "$b" "$root/samples/${b%.*}.92t" && same="the original, byte for byte"
  printf '%-14s %8d  %s\n' "$b" "$(stat -c %s "$b")" "$same"
done

if [ -x "$tool" ]; then
  echo
  echo "== Read back by the calculator file library:"
  "$tool" check *.92t || status=1
fi

echo
echo "== unquorvel /c voila   (a compressed text read on the computer; no file changes)"
"$build/bin/unquorvel" /c voila || status=1
exit $status
