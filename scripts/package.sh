#!/usr/bin/env bash
# Builds the Debian package kavel_<version>_<arch>.deb into the checkout:
# a release build of the programs (no tests, no benchmarks) in build-package,
# packed by CPack with its library dependencies from dpkg-shlibdeps, then
# looked over by lintian (errors fail the run). Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh dpkg-dev file gzip lintian desktop-file-utils appstream

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DKAVEL_TESTS=OFF -DKAVEL_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
rm -f build-package/kavel_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/kavel_*.deb)
rm -f kavel_*.deb
mv "$deb" .
deb=$(basename "$deb")
echo "$deb"

# Errors fail; warnings and notes are shown.
lintian --fail-on error --no-tag-display-limit "$deb" || {
  echo "lintian found errors in $deb" >&2
  exit 1
}
