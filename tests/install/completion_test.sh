#!/usr/bin/env bash
# The bash completion of the four programs, as bash runs it when TAB is pressed: COMP_WORDS and
# COMP_CWORD set, the function called, COMPREPLY read. Usage: completion_test.sh SCRIPT BIN SCRATCH
set -euo pipefail
script=$1 bin=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/sub"
cd "$scratch"
touch notes.92t NOTES.BAK other.89t plus.9xt v.V2T readme.txt
# shellcheck disable=SC1090
source "$script"
export PATH="$bin:$PATH"

failed=0
# complete WORDS...: the last word is the one being completed.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _quorvel_complete "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
  local want=$1 got
  shift
  got=$(complete_line "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', want '$want'"
    failed=1
  fi
}
expect "NOTES.BAK notes.92t other.89t plus.9xt sub v.V2T" quorvel ""
expect "notes.92t" quorvel no
expect "/b" quorvel /
expect "--help --version" quorvel --
expect "-c" unquorvel -c
expect "/b /c" unquorvel /
expect "--help --stdout --version" unquorvel --
# huffman's and mktext's options come from their own --help.
expect "-d" huffman -d
expect "readme.txt" mktext rea
exit $failed
