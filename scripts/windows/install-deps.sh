#!/usr/bin/env bash
# Installs what the Windows build needs on a Debian machine, on top of
# scripts/install-deps.sh: the MinGW-w64 cross compiler, Wine to run the
# programs and their tests, NSIS for the installer, and what qt.sh needs to
# fetch and build Qt's source. Package names given as arguments are
# installed too (scripts/windows/shots.sh asks for its screen tools so).
# Does nothing when everything is there.
set -euo pipefail

"$(dirname "$0")/../install-deps.sh" \
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 \
  wine wine64 nsis \
  dpkg-dev xz-utils ninja-build perl python3 tcl \
  googletest qt6-translations-l10n \
  librsvg2-bin icoutils \
  socat xvfb xauth \
  "$@"
