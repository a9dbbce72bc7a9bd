#!/usr/bin/env bash
# The Debian package of the build: it holds what the install holds (installed_files.txt under
# /usr) and the copyright and changelog Debian wants, depends on the libraries dpkg-shlibdeps
# found, passes lintian without an error or a warning, and its programs, unpacked into a
# scratch root, work from there on a sample text.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
set -euo pipefail
build=$1 src=$2 scratch=$3
here=$(dirname "$0")
rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >/dev/null
debs=("$scratch"/quorvel_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "cpack made no .deb in $scratch"; exit 1; }

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/contents.txt"
{
  # The licence is the package's copyright, not a second file beside it.
  sed 's|^\./|./usr/|' "$here/installed_files.txt" | grep -v '/doc/quorvel/LICENSE$'
  echo ./usr/share/doc/quorvel/changelog.gz
  echo ./usr/share/doc/quorvel/copyright
} | sort >"$scratch/expected.txt"
diff -u "$scratch/expected.txt" "$scratch/contents.txt"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libticonv9; do
  grep -q "\b$library\b" <<<"$depends" || { echo "Depends lacks $library: $depends"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
  "$build/CMakeCache.txt")" ] || { echo "the package's version is not the project's"; exit 1; }

# lintian tells root that it should not run as root; that line is no finding.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)

dpkg-deb -x "$deb" "$scratch/root"
cp "$src/samples/src/notes.txt" "$scratch/notes.txt"
bash "$here/use_installed.sh" "$scratch/root/usr/bin" "$scratch/notes.txt" "$scratch/work"
