#!/usr/bin/env bash
# Installs what is missing, runs clang-tidy, then builds twice and tests:
#   release   gcc, warnings as errors, every test (the shell's end-to-end ones
#             and the interop suite included) and the benchmarks built;
#   sanitize  clang with AddressSanitizer + UBSan, its libraries instrumented
#             for libFuzzer: the same tests (no end-to-end shell tests, no
#             benchmarks), then the time-boxed fuzz stage from that build.
# Each stage's wall time is printed at the end, failed or not.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
stage_names=()
stage_seconds=()
report() {
  local status=$?
  if [ ${#stage_names[@]} -gt 0 ]; then
    echo "== stage times ($jobs CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)) =="
    local i total=0
    for i in "${!stage_names[@]}"; do
      printf '%-34s %4d min %02d s\n' "${stage_names[$i]}" \
        $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60))
      total=$((total + stage_seconds[i]))
    done
    printf '%-34s %4d min %02d s\n' "total" $((total / 60)) $((total % 60))
  fi
  exit "$status"
}
trap report EXIT

# Runs a stage and records its wall time, also when it fails.
stage() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "== $name =="
  "$@" || status=$?
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - start)))
  return "$status"
}

stage "install packages" scripts/install-deps.sh

# Configures one kind of build (see scripts/configure.sh) in a folder and builds it.
build() { scripts/configure.sh "$1" "$2" && cmake --build "$2" -j "$jobs"; }
run_tests() { ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 900; }

tidy() {
  # A branch checks the files it changes against origin/main; main itself (or
  # a clone without origin/main) checks every production file.
  local base
  base=$(git merge-base HEAD origin/main 2>/dev/null || true)
  if [ -n "$base" ] && [ "$base" != "$(git rev-parse HEAD)" ]; then
    scripts/tidy.sh "$base"
  else
    scripts/tidy.sh
  fi
}
stage "clang-tidy" tidy

stage "release: build" build release build/release
stage "release: tests" run_tests build/release

# One clang build serves the sanitizer suite and the fuzz stage.
stage "sanitize: build" build sanitize build/sanitize
# The fuzz stage sets its own options.
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
stage "sanitize: tests" run_tests build/sanitize

stage "fuzz" env FUZZ_BUILD_DIR=build/sanitize engine/fuzz/run-fuzz.sh
