#!/usr/bin/env bash
# lintian on a package at its most pedantic (-EvIL +pedantic): every tag it gives must be one of
# those explained below, or the check fails. Usage: lintian_pedantic.sh DEB
set -euo pipefail
deb=$1
# Tags that stay, each with its reason:
explained=(
  # The programs are built with -D_FORTIFY_SOURCE=2 (dpkg-buildflags), but the fortified forms
  # are only used where the compiler knows the size of the buffer a call writes; quorvel and
  # unquorvel read and copy through buffers whose size is known only when they run (vectors),
  # so no call of theirs gets a checked form and lintian, which looks for one, reports none.
  hardening-no-fortify-functions
)
# Lines explained in full, tag and details: GCC builds some of mktext's messages from pieces of
# their literals (a few bytes stored as immediates, the rest copied), so that the binary holds
# "characte" and "nam" where the source says "character" and "name"; lintian's spelling check
# reads those pieces as words.
explained_lines=(
  "spelling-error-in-binary characte character [usr/bin/mktext]"
  "spelling-error-in-binary nam name [usr/bin/mktext]"
)
out=$(lintian -EvIL +pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2)) || true
status=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  case "$line" in N:*) continue ;; esac
  tag=$(awk '{ print $3 }' <<<"$line")
  details=$(cut -d' ' -f3- <<<"$line")
  known=0
  for e in "${explained[@]+"${explained[@]}"}"; do [ "$tag" = "$e" ] && known=1; done
  for e in "${explained_lines[@]}"; do [ "$details" = "$e" ] && known=1; done
  if [ $known = 0 ]; then
    echo "lintian: $line"
    status=1
  fi
done <<<"$out"
[ $status = 0 ] && echo "lintian -EvIL +pedantic: no tag beyond those explained in $(basename "$0")"
exit $status
