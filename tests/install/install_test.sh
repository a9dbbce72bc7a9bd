#!/usr/bin/env bash
# The programs alone, built afresh in a scratch tree (no test or benchmark library), installed
# under DESTDIR and a prefix; then the build tree is deleted, the installed files must be those
# of installed_files.txt, and the installed programs work from there on a sample text.
# Usage: install_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
src=$1 scratch=$2
here=$(dirname "$0")
rm -rf "$scratch"
mkdir -p "$scratch"
cmake -S "$src" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$scratch/build" -j 2 >/dev/null
DESTDIR="$scratch/stage" cmake --install "$scratch/build" --prefix /opt/quorvel >/dev/null
rm -rf "$scratch/build"
root="$scratch/stage/opt/quorvel"
(cd "$root" && find . -type f -o -type l | sort) >"$scratch/installed.txt"
diff -u "$here/installed_files.txt" "$scratch/installed.txt"
cp "$src/samples/src/voila.txt" "$scratch/voila.txt"
bash "$here/use_installed.sh" "$root/bin" "$scratch/voila.txt" "$scratch/work"
