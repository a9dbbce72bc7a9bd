#!/usr/bin/env bash
# Uses installed programs from start to end, as the README tells a user to: a text written on
# the computer made into a calculator file, compressed, shown and restored. Every program is
# taken from BIN alone, with PATH holding nothing else of ours.
# Usage: use_installed.sh BIN TEXT WORK
set -euo pipefail
bin=$1 text=$2 work=$3
mkdir -p "$work"
cd "$work"
export PATH="$bin:/usr/bin:/bin"
cp "$text" texte.txt
mktext texte.txt
cp texte.92t made.92t
ln -s "$(command -v huffman)" HUFFMAN.EXE
quorvel texte /b >quorvel.out || { cat quorvel.out; exit 1; }
! cmp -s texte.92t made.92t || { echo "quorvel left the text uncompressed"; exit 1; }
# TEXT ends with a line end, so unquorvel shows it byte for byte.
unquorvel /c texte >shown.txt
cmp texte.txt shown.txt || { echo "unquorvel /c shows another text:"; diff texte.txt shown.txt; exit 1; }
unquorvel texte /b >unquorvel.out || { cat unquorvel.out; exit 1; }
cmp texte.92t made.92t || { echo "unquorvel did not restore what mktext made"; exit 1; }
echo "installed programs in $bin: made, compressed, shown and restored $(basename "$text")"
