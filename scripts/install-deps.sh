#!/usr/bin/env bash
# Installs what Kavel needs to build, run and test on a Debian machine, and
# the packages named as arguments (the package and Windows scripts ask for
# theirs so). Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang-format
  qt6-base-dev qt6-serialport-dev libgl-dev
  libgtest-dev libgmock-dev
  xvfb xauth fonts-dejavu-core poppler-utils
  qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql postgresql postgresql-common
  python3 python3-jsonschema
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
