#!/usr/bin/env bash
# Runs the archive's PostgreSQL cases of a built tree (build-test by default)
# against a throw-away PostgreSQL cluster: pg_virtualenv (postgresql-common)
# makes it, sets PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE for what
# it runs, and drops it afterwards. It works as root too.
# KAVEL_TEST_POSTGRES_REQUIRED makes a case fail, not skip, when the server
# cannot be used.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
command -v pg_virtualenv >/dev/null || { echo "pg_virtualenv is missing (scripts/install-deps.sh)" >&2; exit 1; }
exec pg_virtualenv env KAVEL_TEST_POSTGRES=postgresql:// KAVEL_TEST_POSTGRES_REQUIRED=1 \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R 'Postgres'
