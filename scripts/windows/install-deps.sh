#!/usr/bin/env bash
# Installs what the Windows build needs on a Debian machine, on top of
# scripts/install-deps.sh: the MinGW-w64 cross compiler, Wine to run the
# programs and their tests, NSIS for the installer, and what qt.sh needs to
# fetch and build Qt's source. Package names given as arguments are
# installed too (scripts/windows/shots.sh asks for its screen tools so).
# Does nothing when everything is there.
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 nsis
  dpkg-dev xz-utils ninja-build perl python3
  googletest qt6-translations-l10n
  librsvg2-bin icoutils
  socat xvfb xauth
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
