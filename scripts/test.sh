#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test (GUI
# tests offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKAVEL_SANITIZE=ON >/dev/null
cmake --build build-test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
# The archive's cases again on PostgreSQL, a throw-away server of their own
# (they skip in the run above, which has none).
scripts/pg-tests.sh build-test

# The Windows version: cross-built, its installer made, and tested under Wine
# (scripts/windows/test.sh; the first run on a machine builds a Windows Qt,
# about half an hour, kept in ~/.cache/kavel). KAVEL_WINDOWS=0 leaves it out.
if [ "${KAVEL_WINDOWS:-1}" != 0 ]; then
  scripts/windows/test.sh
fi
