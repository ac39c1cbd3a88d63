#!/usr/bin/env bash
# Cross-builds Kavel for 64-bit Windows and makes its installer:
#   build-windows/Kavel-<version>-win64-setup.exe
# Run from the checkout's root. Builds the Windows Qt first when its cache is
# missing (scripts/windows/qt.sh: about twenty minutes on two cores, once).
# Everything compiles with warnings as errors; the steps that run kavelctl
# at build time run it under Wine. KAVEL_WINDOWS_BUILD overrides the folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${KAVEL_WINDOWS_BUILD:-$root/build-windows}

scripts/windows/install-deps.sh
qt=$(scripts/windows/qt.sh | tail -n1)
# Where the programs run at build time and by ctest find their DLLs: Qt's,
# and the compiler's runtime (deploy/ gathers both for the installer, but
# only once the programs are built).
cxx=x86_64-w64-mingw32-g++-posix
runtime_dirs="$qt/bin:$(dirname "$($cxx -print-file-name=libstdc++-6.dll)")"
runtime_dirs+=":$(dirname "$($cxx -print-file-name=libwinpthread-1.dll)")"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_STRIP=/usr/bin/x86_64-w64-mingw32-strip \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-run.sh;$runtime_dirs" \
  -DKAVEL_WINDOWS_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G NSIS >/dev/null)
ls "$build"/Kavel-*-win64-setup.exe
