#!/usr/bin/env bash
# Fails when a C++ file under src, sim, tests or bench differs from what
# clang-format makes of it with the checked-in .clang-format.
# Fix with: clang-format -i <file>
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/install-deps.sh)" >&2; exit 1; }
find src sim tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  sort -z | xargs -0 clang-format --style=file --dry-run --Werror
