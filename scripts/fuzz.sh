#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each in turn, one process
# at a time, on a copy of its seed corpus. Prints per target the executions,
# executions per second and whether it found anything; exits 1 on a finding
# (the input is kept in build-fuzz/findings/).
#
#   scripts/fuzz.sh                    every target for 60 s
#   scripts/fuzz.sh 600                every target for 600 s
#   scripts/fuzz.sh --runs 10000000    every target for that many executions
#   scripts/fuzz.sh 1800 --runs 10000000   that many, but at most 30 minutes each
#   scripts/fuzz.sh 30 frame_decoder monitor     only these targets
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [SECONDS] [--runs N] [TARGET...]" >&2; exit 2; }
seconds=
max_runs=
while [ $# -gt 0 ]; do
  if [ "$1" = "--runs" ]; then
    [[ "${2:-}" =~ ^[0-9]+$ ]] || usage
    max_runs=$2
    shift 2
  elif [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
  elif [[ "$1" == -* ]]; then
    usage
  else
    break
  fi
done
# Seconds alone, runs alone, or both: whichever comes first ends a target.
limit=()
[ -n "$seconds" ] && limit+=(-max_total_time="$seconds")
[ -n "$max_runs" ] && limit+=(-runs="$max_runs")
[ ${#limit[@]} -eq 0 ] && limit=(-max_total_time=60)

scripts/install-deps.sh
packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$f" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DKAVEL_FUZZ=ON -DKAVEL_TESTS=OFF -DKAVEL_BENCH=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build build-fuzz --target "${build_targets[@]}" -j2

# Allocation stacks are left out and the free-memory quarantine kept at
# 32 MiB while fuzzing (the runs are small; this makes them about half again
# as fast); an input that finds something is run once more with both in full
# for the report.
report_asan=detect_leaks=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:malloc_context_size=0:quarantine_size_mb=32}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

# The longest input worth trying, per target: room for several whole frames
# or steps. Longer ones only make each run slower (the frame decoder feeds
# every input byte by byte as well as whole).
max_len() {
  case "$1" in
    frame_decoder | monitor) echo 1024 ;;
    device_files) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

mkdir -p build-fuzz/findings build-fuzz/logs
summary=()
found=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus"
  cp -n tests/fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  log=build-fuzz/logs/$t.log
  echo "== fuzz_$t ${limit[*]}"
  status=0
  build-fuzz/tests/fuzz/fuzz_"$t" "${limit[@]}" -max_len="$(max_len "$t")" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/"$t"- "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    result=none
  else
    found=1
    result="FOUND (exit $status): $(grep -m1 -E 'ERROR|invariant failed|runtime error' "$log" || echo see log)"
    for input in $(sed -n 's/.*Test unit written to //p' "$log"); do
      echo "== $input again, with allocation stacks" >>"$log"
      ASAN_OPTIONS=$report_asan build-fuzz/tests/fuzz/fuzz_"$t" "$input" >>"$log" 2>&1 || true
    done
    grep -E '^(==|#[0-9]+ |SUMMARY|artifact_prefix|Test unit written|.*invariant failed|.*runtime error)' "$log" | head -60
  fi
  summary+=("$(printf '%-16s %12s execs %8s exec/s  finding: %s' "$t" "${runs:-?}" "${rate:-?}" "$result")")
done

echo
echo "Fuzzing summary (logs in build-fuzz/logs, findings in build-fuzz/findings):"
printf '%s\n' "${summary[@]}"
exit "$found"
