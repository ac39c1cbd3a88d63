#!/usr/bin/env bash
# Runs a Windows program under Wine for the cross-build (CMake's
# CROSSCOMPILING_EMULATOR: the build-time steps and ctest call it).
#   wine-run.sh <dll folders, ':'-separated> <program.exe> [arguments...]
# The DLL folders are searched as if the program stood beside them. Wine's
# prefix is $WINEPREFIX, ~/.cache/kavel/wine by default, made on first use.
set -euo pipefail
dlls=$1
shift
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/kavel/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
winepath=
IFS=: read -r -a folders <<<"$dlls"
for d in "${folders[@]}"; do
  [ -n "$d" ] && winepath+="Z:${d//\//\\};"
done
export WINEPATH="${winepath}${WINEPATH:-}"
# Made once, by whichever program comes first: ctest starts several at a
# time, and a prefix made by two at once is broken for both.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
  fi
) 9>"$WINEPREFIX/.kavel-made.lock"
# The server a first program starts keeps that program's output as its own
# and may write there long after (its state, as it exits); one started here
# writes nowhere. Refused, quietly, when one is running already.
wineserver -p5 >/dev/null 2>&1 || true
exec wine "$@"
