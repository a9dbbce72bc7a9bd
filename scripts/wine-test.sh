#!/usr/bin/env bash
# Runs the tests of the Windows programs under Wine: scripts/wine-test.sh LINUX_BUILD WIN_BUILD.
# The programs are those of the Windows zip, made from WIN_BUILD and unpacked into
# WIN_BUILD/unpacked, as a user gets them. The Wine prefix lives in WIN_BUILD/wineprefix and is
# made on the first run; Wine runs headless, and the Wine server this script started is stopped
# when it ends.
set -euo pipefail
build=$(realpath "$1")
win_build=$(realpath "$2")

wine=""
for candidate in "${QUORVEL_WINE:-}" /usr/bin/wine64 /usr/lib/wine/wine64 /usr/bin/wine; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
done
[ -n "$wine" ] || { echo "wine-test: no Wine (Debian package wine64)" >&2; exit 1; }
wineserver=""
for candidate in "$(dirname "$wine")/wineserver" /usr/lib/wine/wineserver64 /usr/bin/wineserver; do
  if [ -x "$candidate" ]; then wineserver=$candidate; break; fi
done

export WINEPREFIX="$win_build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no window: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
(cd "$win_build" && cpack -G ZIP >/dev/null)
zips=("$win_build"/quorvel-*-win64.zip)
rm -rf "$win_build/unpacked"
mkdir "$win_build/unpacked"
(cd "$win_build/unpacked" && cmake -E tar xf "${zips[0]}")
unpacked="$win_build/unpacked/$(basename "${zips[0]}" .zip)"
for file in quorvel.exe unquorvel.exe huffman.exe mktext.exe README.txt LICENSE.txt; do
  [ -f "$unpacked/$file" ] || { echo "wine-test: the zip lacks $file" >&2; exit 1; }
done
# Test-only programs (quorvel_budget.exe, platform_contract.exe) are not in the zip: they come
# from the build.
export QUORVEL_WINE="$wine" QUORVEL_WIN_BIN="$unpacked" QUORVEL_WIN_TEST_BIN="$win_build/bin"

stop_server() { [ -n "$wineserver" ] && "$wineserver" -k 2>/dev/null || true; }
trap stop_server EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  start=$(date +%s.%N)
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver" -w 2>/dev/null || true
  seconds=$(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }")
  echo "wine-test: new Wine prefix in $WINEPREFIX (${seconds} s)"
fi

cd "$build"
# At most four at a time: with a dozen Wine test processes at once on 15 cores, Wine's cmd.exe
# now and then failed to start a program it had found (status 9009), never at four or fewer.
jobs=${JOBS:-$(nproc)}
[ "$jobs" -le 4 ] || jobs=4
# A test that fails is run once more: Wine itself (not the programs) has been seen to fail to
# start a program now and then; a fault of ours fails both times.
log="$build/wine-test.log"
echo "== Running the Windows programs' tests under Wine (log: $log)"
status=0
ctest -L wine --output-on-failure -j "$jobs" --repeat until-pass:2 >"$log" 2>&1 || status=$?
[ "$status" -eq 0 ] || tail -n 200 "$log"
sed -n '/tests passed, /,$p' "$log"
exit "$status"
