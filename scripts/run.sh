#!/usr/bin/env bash
# Installs what is missing, builds Kavel and starts it. Without a controller
# attached, choose the "demo" port: a simulated controller inside the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target kavel kavelctl kavel-sim -j"$(nproc)"
exec build/src/shell/kavel "$@"
