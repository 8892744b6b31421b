#!/usr/bin/env bash
# fuzz/run.sh [SECONDS] [TARGET...]
# fuzz/run.sh --build [CMAKE_TARGET...]
# Builds the fuzz targets (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each for SECONDS (default 10) on its checked-in seed corpus, as many at
# once as there are cores. New inputs libFuzzer finds go to build-fuzz/fuzz-corpus/<target>/ (kept
# between runs), a crashing input to build-fuzz/fuzz-artifacts/, the whole output to
# build-fuzz/fuzz-logs/<target>.log. Prints the executions of each target; exits 1 when any
# target crashed or failed a check.
# With --build it only builds, the fuzz targets and the given targets of the same build (the
# library tests, tb_lib_tests, which scripts/test runs there under the same sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure.sh
build=build-fuzz
cxx=${TB_FUZZ_CXX:-clang++-14}
cc=${TB_FUZZ_CC:-clang-14}

build_only=
if [ "${1:-}" = --build ]; then
  build_only=1
  shift
else
  seconds=${1:-10}
  shift || true
fi

tb_configure "$build" -DTB_FUZZ=ON -DTB_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx"
if [ -n "$build_only" ]; then
  cmake --build "$build" --target tb_fuzzers "$@" -j"$(nproc)"
  exit 0
fi
cmake --build "$build" --target tb_fuzzers -j"$(nproc)" >"$build/fuzz-build.log" 2>&1 ||
  { tail -n 40 "$build/fuzz-build.log"; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"
# One target per core at a time: each runs alone on its core for its SECONDS.
fuzz_one() {
  local t=$1
  mkdir -p "$build/fuzz-corpus/$t"
  # The first folder takes what libFuzzer adds; the seeds are only read.
  "$build/fuzz/${t}_fuzz" "$build/fuzz-corpus/$t" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t-" >"$build/fuzz-logs/$t.log" 2>&1
}
failed=()
printf '%-16s %10s %8s %s\n' target executions per_s result
cores=$(nproc)
for ((i = 0; i < ${#targets[@]}; i += cores)); do
  batch=("${targets[@]:i:cores}")
  pids=()
  for t in "${batch[@]}"; do
    fuzz_one "$t" &
    pids+=($!)
  done
  for j in "${!batch[@]}"; do
    t=${batch[$j]}
    log="$build/fuzz-logs/$t.log"
    if wait "${pids[$j]}"; then
      result=ok
    else
      result="FAILED (see $log)"
      failed+=("$t")
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    printf '%-16s %10s %8s %s\n' "$t" "${runs:--}" "${rate:--}" "$result"
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${failed[*]} failed; the crashing inputs are in $build/fuzz-artifacts/" >&2
  exit 1
fi
