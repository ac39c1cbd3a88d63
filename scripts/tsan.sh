#!/usr/bin/env bash
# Builds the session, shell and command-line test programs (and kavel-sim and
# kavelctl, which they run) with ThreadSanitizer in build-tsan, runs the
# programs one after another offscreen, and prints each race report with
# whether it names Kavel's own code. Exits 1 when a test fails or a report
# names Kavel's own code (src/, sim/, tests/, namespace kavel). The reports
# are kept in build-tsan/tsan-logs/, each program's output in build-tsan/logs/.
# scripts/test.sh does not run it: the build is slow and a build of its own.
#
#   scripts/tsan.sh                   build with as many jobs as cores, run all
#   JOBS=1 scripts/tsan.sh            one compiler at a time
#   scripts/tsan.sh test_session      only these programs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="build-tsan"

programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(test_session test_shell test_cli)
for p in "${programs[@]}"; do
  case "$p" in
    test_session | test_shell | test_cli) ;;
    *) echo "usage: $0 [test_session|test_shell|test_cli]..." >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
# Benchmarks are left out: only the test programs are built here.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKAVEL_TSAN=ON -DKAVEL_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${programs[@]}" kavel-sim kavelctl

# Debian's Qt, glib and libstdc++ are not built with ThreadSanitizer: it sees
# none of their own loads and stores and none of the ordering their futex
# locks and atomics give, only the pthread and file calls they make.
# ignore_noninstrumented_modules=1 leaves what those calls touch (the memcpy,
# free and the like that Qt does on its own data) out of the race checks while
# still counting the locks; that clears most false reports from inside Qt
# without a suppression that could hide one of ours. The order Qt's event
# queue gives the calls queued between threads is told to ThreadSanitizer by
# the test programs themselves (tests/common/TsanQueuedCalls.cpp), as is a
# program start through QProcess (tests/common/TsanProcessStart.cpp).
# tests/tsan.supp is for a report inside Qt that is left over, and names
# only Qt's own frames.
# exitcode=0 and log_path: a report changes no program's exit status or
# output (the tests check kavelctl's), and goes to a file of its own per
# process, the kavel-sim and kavelctl the tests start included; the reports
# are judged below. The sanitizer's own fatal errors exit with that code too:
# a program that ends without its test summary has failed, and what the
# sanitizer said instead of a report is shown.
logs=$build/tsan-logs
rm -rf "$logs" "$build/logs"
mkdir -p "$logs" "$build/logs"
export QT_QPA_PLATFORM=offscreen
tsan_common="suppressions=$root/tests/tsan.supp:halt_on_error=0:second_deadlock_stack=1"
tsan_common+=":ignore_noninstrumented_modules=1:exitcode=0:print_suppressions=1:history_size=4"

failed=0
summary=()
for p in "${programs[@]}"; do
  out=$build/logs/$p.log
  echo "== $p"
  status=0
  TSAN_OPTIONS="$tsan_common:log_path=$root/$logs/$p" \
    "$build/tests/$p" >"$out" 2>&1 || status=$?
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$out" | tail -1)
  failing=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$out" | tail -1)
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$out" | tail -1)
  if [ "$status" -ne 0 ] || [ -z "$ran" ]; then
    failed=1
    grep -E '^\[  FAILED  \]' "$out" | sort -u || true
    [ -z "$ran" ] && tail -20 "$out"
  fi
  summary+=("$(printf '%-13s exit %-3s ran %-4s passed %-4s failed %s' "$p" "$status" \
    "${ran:-?}" "${passed:-0}" "${failing:-0}")")
done

# One report is the text from its WARNING line to its SUMMARY line. It names
# our code when a frame's file is under src/, sim/ or tests/ or its function
# is in namespace kavel; those are printed whole (and kept in own.txt).
own_reports=$build/own.txt
: >"$own_reports"
shopt -s nullglob
found=()
for log in "$logs"/*.[0-9]*; do
  program=$(basename "$log")
  while IFS= read -r line; do found+=("$line"); done < <(awk -v root="$root" -v own="$own_reports" \
    -v file="${program%.*}" '
    /^WARNING: ThreadSanitizer:/ { inside = 1; ours = 0; head = $0; top = ""; text = "" }
    inside {
      text = text $0 "\n"
      if (/^ *#[0-9]+ /) {
        if (top == "") { top = $0; sub(/^ +#0 /, "", top); sub(/\+0x[0-9a-f]+\)$/, ")", top) }
        if (index($0, root "/src/") || index($0, root "/sim/") || index($0, root "/tests/") ||
            $0 ~ / kavel::/)
          ours = 1
      }
    }
    inside && /^SUMMARY: ThreadSanitizer:/ {
      inside = 0
      sub(/^WARNING: ThreadSanitizer: /, "", head)
      sub(/ \(pid=[0-9]+\)/, "", head)
      print (ours ? "OWN" : "LIB") " " file ": " head " at " top
      if (ours) printf "%s\n", text >>own
    }' "$log")
done
# Anything the sanitizer said that is neither a report nor the count of
# suppressions: it stopped the program or stopped watching.
fatal=$(cat "$logs"/*.[0-9]* /dev/null | grep 'ThreadSanitizer' |
  grep -v -E '^(WARNING|SUMMARY): ThreadSanitizer:|^ThreadSanitizer: (Matched|reported)' || true)
if [ -n "$fatal" ]; then
  failed=1
  echo "$fatal"
fi
own=0
other=0
for f in "${found[@]}"; do
  if [[ "$f" == OWN* ]]; then own=$((own + 1)); else other=$((other + 1)); fi
done
[ -s "$own_reports" ] && cat "$own_reports"
# What each suppression matched, over every process.
matched=$(cat "$logs"/*.[0-9]* /dev/null |
  awk '/^ThreadSanitizer: Matched/ { on = 1; next } on && /^ *[0-9]+ / { n[$2] += $1; next }
       { on = 0 } END { for (s in n) printf "  %6d %s\n", n[s], s }' | sort -k2)

echo
echo "ThreadSanitizer summary (reports in $logs, output in $build/logs):"
printf '%s\n' "${summary[@]}"
[ ${#found[@]} -gt 0 ] && printf '%s\n' "${found[@]}" | sort | uniq -c
echo "reports naming Kavel's code: $own; reports inside Qt and other libraries only: $other"
[ -n "$matched" ] && printf 'suppressed (tests/tsan.supp):\n%s\n' "$matched"
[ "$own" -gt 0 ] && failed=1
exit "$failed"
