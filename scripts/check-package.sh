#!/usr/bin/env bash
# Looks over a built package the way an installer's machine would see it:
# unpacks it (dpkg-deb -x), checks that every file is there, validates the
# desktop entry and the AppStream metainfo, and runs the unpacked kavelctl.
# Usage: scripts/check-package.sh [kavel_<version>_<arch>.deb]
# (default: the one scripts/package.sh left in the checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls kavel_*.deb 2>/dev/null | head -n1 || true)}
# 77: nothing to check (ctest counts the check as skipped, with this reason).
[ -n "$deb" ] && [ -f "$deb" ] || { echo "no package built: run scripts/package.sh first" >&2; exit 77; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

fail=0
for f in usr/bin/kavel usr/bin/kavelctl usr/bin/kavel-sim \
         usr/share/applications/kavel.desktop \
         usr/share/icons/hicolor/scalable/apps/kavel.svg \
         usr/share/metainfo/io.github.kavel.Kavel.metainfo.xml \
         usr/share/man/man1/kavelctl.1.gz \
         usr/share/kavel/settings.schema.json \
         usr/share/doc/kavel/copyright usr/share/doc/kavel/changelog.gz; do
  [ -e "$root/$f" ] || { echo "missing: /$f" >&2; fail=1; }
done

desktop-file-validate "$root/usr/share/applications/kavel.desktop" || fail=1
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.kavel.Kavel.metainfo.xml" || fail=1
# The library dependencies came from dpkg-shlibdeps.
dpkg-deb -f "$deb" Depends | grep -q 'libqt6serialport6' || { echo "Depends lacks the Qt libraries" >&2; fail=1; }
dpkg-deb -f "$deb" Depends | grep -q 'qt6-translations-l10n' || { echo "Depends lacks Qt's translations" >&2; fail=1; }
dpkg-deb -f "$deb" Depends | grep -q 'libqt6sql6-sqlite' || { echo "Depends lacks the archive's SQLite driver" >&2; fail=1; }

version=$("$root/usr/bin/kavelctl" --version)
echo "$version"
[[ "$version" == "kavelctl $(dpkg-deb -f "$deb" Version)"* ]] || { echo "unexpected version: $version" >&2; fail=1; }
"$root/usr/bin/kavel" --version
"$root/usr/bin/kavel-sim" --version
info=$("$root/usr/bin/kavelctl" --port demo info)
[[ "$info" =~ ^serial:\ [0-9]+$ ]] || { echo "kavelctl --port demo info said: $info" >&2; fail=1; }
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$root/usr/share/kavel/settings.schema.json" || fail=1
man -l "$root/usr/share/man/man1/kavelctl.1.gz" >/dev/null 2>&1 || zcat "$root/usr/share/man/man1/kavelctl.1.gz" | grep -q '^\.TH KAVELCTL' || fail=1

[ $fail -eq 0 ] && echo "$deb: looks right"
exit $fail
