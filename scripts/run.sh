#!/usr/bin/env bash
# Installs what is missing, builds Kavel and starts it. Without a controller
# attached, choose the "demo" port: a simulated controller inside the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKAVEL_TESTS=OFF -DKAVEL_BENCH=OFF >/dev/null
cmake --build build --target kavel -j"$(nproc)"
exec build/src/shell/kavel "$@"
