#!/usr/bin/env bash
# The Windows version, built (scripts/windows/build.sh) and tested under Wine:
#  1. the core's unit tests, cross-built, each program run under Wine;
#  2. kavelctl.exe against kavel-sim over a pseudo-terminal that Wine maps
#     as a COM port: info, read, write with verify, audio put and get, a
#     firmware update, with Windows paths (drive letters) for the files;
#  3. the installer, installed silently into a fresh Wine prefix, the
#     installed kavelctl.exe run, and the uninstaller leaving no file.
# kavel-sim is the Linux one: KAVEL_SIM, build-test/sim/kavel-sim by default.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${KAVEL_WINDOWS_BUILD:-$root/build-windows}
sim_program=${KAVEL_SIM:-$root/build-test/sim/kavel-sim}

step() { printf '== %s (%ss)\n' "$1" "$SECONDS"; }
fail() { echo "windows test: $*" >&2; exit 1; }

KAVEL_WINDOWS_BUILD=$build scripts/windows/build.sh
[ -x "$sim_program" ] || fail "no kavel-sim at $sim_program (build Linux first)"
qt=$(scripts/windows/qt.sh | tail -n1)
run="$root/scripts/windows/wine-run.sh"
. "$root/scripts/windows/wine-lib.sh"
export WINEDEBUG=-all
# No offer to fetch Mono or Gecko when a fresh prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

step "unit tests under Wine"
export WINEPREFIX=$build/wine
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

step "kavelctl.exe against kavel-sim on a COM port"
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Files under C:\ in the prefix, named to the programs with drive letters.
files=$WINEPREFIX/drive_c/kavel-e2e
rm -rf "$files"
mkdir -p "$files"
# The programs as they are installed, Qt's DLLs beside them and its
# plugins where qt.conf says.
stage=$work/stage
cmake --install "$build" --prefix "$stage" >/dev/null
# Version information in both programs, the icon in the window's.
for exe in kavel kavelctl; do
  wrestool -l "$stage/$exe.exe" | grep -q -- '--type=16' || fail "$exe.exe has no version information"
done
wrestool -l "$stage/kavel.exe" | grep -q -- '--type=14' || fail "kavel.exe has no icon"
# Windows programs end their lines as they like on a pipe; compared without
# \r. A command that succeeds says nothing on stderr.
ctl() {
  "$run" "" "$stage/kavelctl.exe" "$@" 2>"$work/ctl.err" | tr -d '\r'
  if [ -s "$work/ctl.err" ]; then
    fail "kavelctl $* said: $(tr -d '\r' <"$work/ctl.err")"
  fi
}

sim_on_com "$sim_program" "$work" COM7 || fail "kavel-sim gave no terminal"

info=$(ctl --port COM7 info)
[ "$info" = "serial: 4321" ] || fail "info said '$info'"
ctl ports | grep -qx COM7 || fail "COM7 is not in the port list"
# A port that is not there fails, in words that name it.
missing_rc=0
"$run" "" "$stage/kavelctl.exe" info --port COM9 >/dev/null 2>"$work/missing.err" || missing_rc=$?
[ "$missing_rc" = 1 ] || fail "info on a missing port ended with $missing_rc"
grep -q 'порта COM9 нет в системе' "$work/missing.err" ||
  fail "info on a missing port said: $(tr -d '\r' <"$work/missing.err")"

ctl --port COM7 read -o 'C:\kavel-e2e\site.kvd' --voice-out 'C:\kavel-e2e\voice.txt'
[ -s "$files/site.kvd" ] || fail "read wrote no project"
ctl --port '\\.\COM7' write 'C:\kavel-e2e\site.kvd' --verify

head -c 3000 /dev/urandom >"$files/PUT.WAV"
ctl --port COM7 audio put 'C:/kavel-e2e/PUT.WAV'
ctl --port COM7 audio get PUT.WAV -o 'C:\kavel-e2e\GOT.WAV'
cmp "$files/PUT.WAV" "$files/GOT.WAV" || fail "the file came back different"

# A firmware file: header, text, image and the file checksum.
python3 - "$files/e2e.update" <<'PY'
import struct, sys
text, image = b"Windows e2e", bytes((i * 5 + 1) & 0xFF for i in range(1800))
header = 54
size = max(header + len(text) + len(image) + 4, 1024)
b = bytearray(size)
b[0:16] = b"VorixFirwareFile"
struct.pack_into("<II", b, 16, header, 1)
struct.pack_into("<IIII", b, 38, len(text), header, len(image), header + len(text))
b[header:header + len(text)] = text
b[header + len(text):header + len(text) + len(image)] = image
reg = 0xFFFFFFFF
for byte in b[:-4]:
    for i in range(7, -1, -1):
        top = reg >> 31
        reg = ((reg << 1) | ((byte >> i) & 1)) & 0xFFFFFFFF
        if top:
            reg ^= 0x04C11DB7
struct.pack_into("<I", b, size - 4, reg)
open(sys.argv[1], "wb").write(b)
PY
ctl --port COM7 firmware 'C:\kavel-e2e\e2e.update'

# Ctrl+C stops a command cleanly: Wine hands a SIGINT to a console program
# as the console's Ctrl+C event.
"$run" "" "$stage/kavelctl.exe" status --port COM7 --count 100000 \
  >"$work/status.out" 2>"$work/status.err" &
status_pid=$!
for _ in $(seq 300); do
  [ -s "$work/status.out" ] && break
  sleep 0.1
done
[ -s "$work/status.out" ] || fail "status printed nothing"
pkill -INT -f 'kavelctl.exe status --port COM7' || fail "no status program to interrupt"
status_rc=0
wait "$status_pid" || status_rc=$?
[ "$status_rc" = 130 ] || fail "status interrupted ended with $status_rc"
grep -q 'прервана (SIGINT)' "$work/status.err" || fail "status interrupted said: $(tr -d '\r' <"$work/status.err")"
kill "$sim_pid"
sim_pid=

# Each read and write went into the archive, a SQLite file under %APPDATA%.
archive=$(ls "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Kavel/archive.sqlite 2>/dev/null | head -n1)
[ -s "$archive" ] || fail "no archive under %APPDATA%\\Kavel"
ctl archive ls >"$work/archive.txt"
grep -q 'Чтение' "$work/archive.txt" || fail "the archive lists no read: $(cat "$work/archive.txt")"
grep -q 'Запись' "$work/archive.txt" || fail "the archive lists no write: $(cat "$work/archive.txt")"

step "the installer in a fresh prefix"
setup=$(ls "$build"/Kavel-*-win64-setup.exe | head -n1)
export WINEPREFIX=$work/install-prefix
wine wineboot --init >/dev/null 2>&1
wine "$setup" /S >/dev/null 2>&1
wine_restart
installed="$WINEPREFIX/drive_c/Program Files/Kavel"
[ -f "$installed/kavelctl.exe" ] || fail "the installer put no kavelctl.exe in $installed"
version=$(wine "$installed/kavelctl.exe" --version | tr -d '\r')
case "$version" in
  "kavelctl "*) ;;
  *) fail "the installed kavelctl.exe said '$version'" ;;
esac
[ -f "$installed/translations/qtbase_ru.qm" ] || fail "qtbase_ru.qm is not installed"
menu=$(ls -d "$WINEPREFIX"/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Kavel 2>/dev/null || true)
ls "$menu"/*.lnk 2>/dev/null | grep -q 'Kavel — настройка охранного контроллера.lnk' ||
  fail "no Start-menu entry: $(ls -R "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" 2>&1)"
# The installed programs find their plugins (qt.conf): the demo
# controller's configuration read, and archived with the SQLite driver.
wine "$installed/kavelctl.exe" --port demo read -o 'C:\demo.kvd' >/dev/null 2>"$work/installed.err"
[ ! -s "$work/installed.err" ] || fail "the installed kavelctl.exe said: $(cat "$work/installed.err")"
[ -s "$WINEPREFIX/drive_c/demo.kvd" ] || fail "the installed kavelctl.exe read nothing"
wine "$installed/kavelctl.exe" archive ls | grep -q 'Чтение' || fail "the installed kavelctl.exe archived nothing"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavel'
wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the installer registered no uninstaller"
wine "$installed/Uninstall.exe" /S >/dev/null 2>&1
wine_restart
if wine reg query "$uninstall_key" >/dev/null 2>&1; then
  fail "the uninstaller left its registry entry"
fi
if [ -d "$installed" ] && [ -n "$(ls -A "$installed")" ]; then
  fail "the uninstaller left: $(ls -A "$installed" | tr '\n' ' ')"
fi
if [ -n "$menu" ] && [ -d "$menu" ]; then
  fail "the uninstaller left the Start-menu folder: $(ls -A "$menu" | tr '\n' ' ')"
fi
step "done"
