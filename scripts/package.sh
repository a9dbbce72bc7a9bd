#!/usr/bin/env bash
# The Debian package: the programs alone (the preset package) built with the flags Debian builds
# its own packages with (dpkg-buildflags, every hardening feature on), packed by CPack, then
# checked by lintian at its most pedantic. Usage: scripts/package.sh BUILD [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
jobs=${2:-$(nproc)}
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compilers'.
cflags="$(flags CPPFLAGS) $(flags CFLAGS)"
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS)"
ldflags=$(flags LDFLAGS)
bash scripts/logged.sh "$build/configure.log" cmake --preset package \
  "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
echo "== Building the package's programs in $build/ (log: $build/build.log)"
bash scripts/logged.sh "$build/build.log" cmake --build "$build" -j "$jobs"
bash scripts/logged.sh "$build/package.log" cmake --build "$build" --target package
debs=("$build"/quorvel_*.deb)
echo "== ${debs[0]}"
bash tests/install/lintian_pedantic.sh "${debs[0]}"
