#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, if any is missing: the
# manual pages are checked with groff and mandoc, the Debian package is made with the help of
# dpkg-shlibdeps (dpkg-dev) and file, and checked with lintian.
set -euo pipefail
# gcc-m68k-linux-gnu and qemu-user: the calculator's decoder kit is built for the 68000 and its
# tests run under qemu-m68k (ctest label m68k).
packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev zlib1g-dev
          libtifiles-dev libticonv-dev clang libclang-rt-14-dev gcc-m68k-linux-gnu qemu-user
          groff-base mandoc dpkg-dev file lintian)
# `install-deps.sh windows`: what the Windows programs and their tests under Wine need
# (make windows, make windows-test), on top of the above.
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine64)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
