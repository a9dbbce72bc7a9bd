#!/usr/bin/env bash
# The README's own example, run line by line as it stands under "## Using it", with the built
# programs alone on PATH, in a scratch folder for each pair of real texts: every line must end
# with exit 0, and after each the files must be what the README says.
# Usage: readme_example_test.sh README BIN SAMPLES_SRC SCRATCH
set -euo pipefail
readme=$1 bin=$(realpath "$2") samples=$(realpath "$3") scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")
mapfile -t lines < <(sed -n '/^## Using it/,/^## /p' "$readme" | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d')
[ ${#lines[@]} -ge 6 ] || { echo "no example under '## Using it' in $readme"; exit 1; }
export PATH="$bin:/usr/bin:/bin"
check_file() { [ -x "$bin/ti92tool" ] && "$bin/ti92tool" check "$@" >/dev/null; }
same() { cmp -s "$1" "$2" || { echo "$3: $1 and $2 differ"; exit 1; }; }
differ() { ! cmp -s "$1" "$2" || { echo "$3: $1 is still $2"; exit 1; }; }

# Each pair: the text for notes.txt, the text for chapitre.txt (a licence with form feeds and
# a French text among them).
pairs=("$samples/notes.txt $samples/voila.txt" "$samples/english.txt /usr/share/common-licenses/LGPL-2.1")
n=0
for pair in "${pairs[@]}"; do
  read -r notes chapitre <<<"$pair"
  [ -f "$chapitre" ] || chapitre=$samples/voila.txt
  n=$((n + 1))
  home="$scratch/home$n"
  mkdir -p "$home/calculator/texts"
  cp "$notes" "$home/calculator/texts/notes.txt"
  cp "$chapitre" "$home/calculator/texts/chapitre.txt"
  # The example's lines run one after another in one folder, as a user types them; its `cd`
  # goes to the scratch home's folder.
  cd "$home"
  for line in "${lines[@]}"; do
    if [[ $line == "cd "* ]]; then
      cd "${line#cd \~/}"
      continue
    fi
    out=$(HOME=$home bash -c "$line" 2>&1) || { echo "'$line' failed:"; echo "$out"; exit 1; }
    case "$line" in
      mktext*)
        cp notes.92t made-notes.92t
        cp chapitre.92t made-chapitre.92t
        check_file notes.92t chapitre.92t ;;
      "quorvel chapitre.92t notes"*)
        for t in notes chapitre; do
          same "$t.bak" "made-$t.92t" "$line"
          differ "$t.92t" "made-$t.92t" "$line"
        done
        cp notes.92t compressed-notes.92t
        check_file notes.92t chapitre.92t ;;
      "unquorvel /c notes"*)
        # The text again, as mktext read it (these texts end with a line end).
        if [ "$notes" = "$samples/notes.txt" ]; then
          [ "$out" = "$(cat notes.txt)" ] || { echo "$line shows another text"; exit 1; }
        fi
        same notes.92t compressed-notes.92t "$line (it must change nothing)" ;;
      "unquorvel notes"*)
        same notes.92t made-notes.92t "$line"
        same notes.bak compressed-notes.92t "$line" ;;
      "quorvel notes"*)
        same notes.92t compressed-notes.92t "$line"
        same notes.bak made-notes.92t "$line" ;;
    esac
  done
done
echo "the README's example: ${#lines[@]} lines, $n folders, every file as the README says"
