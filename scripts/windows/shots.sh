#!/usr/bin/env bash
# Pictures of the Windows version under Wine, on a virtual screen (Xvfb), to
# look at as an installer would:
#   <out>/window-connected.png  the window on COM7, connected to kavel-sim
#                               through Wine's mapping of a pseudo-terminal,
#                               the serial number read;
#   <out>/window-ports.png      its port list opened;
#   <out>/setup-N.png           each page of the installer, Russian Windows.
#   scripts/windows/shots.sh [out-folder]   (default /tmp/kavel-windows-shots)
# Needs the Windows build (scripts/windows/build.sh) and the Linux kavel-sim
# (KAVEL_SIM, build-test/sim/kavel-sim by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=${1:-/tmp/kavel-windows-shots}
build=${KAVEL_WINDOWS_BUILD:-$root/build-windows}
sim_program=${KAVEL_SIM:-$root/build-test/sim/kavel-sim}
scripts/windows/install-deps.sh xdotool imagemagick locales fonts-dejavu-core >/dev/null
# Wine takes the user's language from the locale, which must exist.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

if [ -z "${DISPLAY:-}" ]; then
  scripts/windows/build.sh >/dev/null
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
mkdir -p "$out"
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEDEBUG=-all
# No offer to fetch Mono or Gecko when a fresh prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX=$work/prefix
# A Russian Windows, as the installers' laptops are (the installer picks
# its language from it).
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
run="$root/scripts/windows/wine-run.sh"
. "$root/scripts/windows/wine-lib.sh"

# The window on COM7.
"$run" "" cmd /c exit >/dev/null 2>&1 || true
# Wine stands its own Tahoma in for Windows' dialog font, and Qt draws no
# text in line edits with it (labels and lists are fine); a font of the
# machine's stands in instead, so the pictures show what Windows shows.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v 'MS Shell Dlg' /d 'DejaVu Sans' /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v 'MS Shell Dlg 2' /d 'DejaVu Sans' /f >/dev/null 2>&1
sim_on_com "$sim_program" "$work" COM7 || { echo "kavel-sim gave no terminal" >&2; exit 1; }
# The picture program stands among the installed programs, which find
# Qt's plugins through qt.conf.
cmake --install "$build" --prefix "$work/stage" >/dev/null
cp "$build/shot_com.exe" "$work/stage/"
"$run" "" "$work/stage/shot_com.exe" COM7 "Z:${out//\//\\}\\window" 1024 600 | tr -d '\r'
kill "$sim_pid"
sim_pid=

# The installer's pages: each page shot, then a click on the button at the
# bottom right before Cancel (next, agree, install, finish), which stands
# in the same place on every page.
setup=$(ls "$build"/Kavel-*-win64-setup.exe | head -n1)
wine "$setup" &
setup_pid=$!
page=0
while kill -0 "$setup_pid" 2>/dev/null && [ "$page" -lt 8 ]; do
  sleep 3
  window=$(xdotool search --onlyvisible --name 'Kavel' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] || continue
  page=$((page + 1))
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/setup-$page.png"
  echo "$out/setup-$page.png"
  xdotool mousemove --window "$window" $((WIDTH - 158)) $((HEIGHT - 23)) click 1
done
wait "$setup_pid" 2>/dev/null || true
