#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, if any is missing: the
# manual pages are checked with groff and mandoc, the Debian package is made with the help of
# dpkg-shlibdeps (dpkg-dev) and file, and checked with lintian.
set -euo pipefail
# gcc-m68k-linux-gnu and qemu-user: the calculator's decoder kit is built for the 68000 and its
# tests run under qemu-m68k (ctest label m68k). libicu-dev: mktext's table of decomposed
# accents is made from ICU and checked against it. libzstd-dev, libbrotli-dev, liblzma-dev:
# the benchmark measures our compressor beside zstd, brotli and xz.
packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev zlib1g-dev
          libtifiles-dev libticonv-dev clang libclang-rt-14-dev gcc-m68k-linux-gnu qemu-user
          groff-base mandoc dpkg-dev file lintian libicu-dev libzstd-dev libbrotli-dev liblzma-dev)
# On top of those, for each argument:
# - `windows`: what the Windows programs and their tests under Wine need (make windows);
# - `web`: emscripten for the web page's WebAssembly (make web), and chromium, chromium-driver
#   and python3-selenium for its test in the browser (ctest label browser).
for extra in "$@"; do
  case "$extra" in
    windows) packages+=(g++-mingw-w64-x86-64-posix wine64) ;;
    web) packages+=(emscripten chromium chromium-driver python3-selenium) ;;
    *) echo "install-deps: unknown argument '$extra' (windows, web)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "== Installing ${#missing[@]} Debian packages the build needs, with what they need in turn"
echo "   (on a fresh Debian 12 the first run takes a few hundred packages): ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cat >&2 <<MSG
install-deps: these packages are missing and only root can install them: ${missing[*]}
Run this script once as root, for example with
    su -c 'bash $(realpath "$0")${1:+ $1}'
(or install sudo and add yourself to the group sudo), then run make again.
MSG
    exit 1
  fi
  # sudo resets the environment: the setting that keeps debconf from asking goes on its line.
  run_as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp -t quorvel-install-deps.XXXXXX.log)
echo "   (apt-get's output: $log)"
if ! { "${run_as_root[@]}" apt-get update -qq &&
       "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
     >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "install-deps: apt-get failed (its whole output is in $log)" >&2
  exit 1
fi
echo "   installed."
