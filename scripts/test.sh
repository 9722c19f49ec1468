#!/usr/bin/env bash
# Installs what is missing, runs clang-tidy, then builds and runs every test
# twice: a release build with warnings as errors, and an AddressSanitizer +
# UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DTAVORIN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900
}

echo "== clang-tidy on the production sources =="
# A branch checks the files it changes against origin/main; main itself (or a
# clone without origin/main) checks every production file.
base=$(git merge-base HEAD origin/main 2>/dev/null || true)
if [ -n "$base" ] && [ "$base" != "$(git rev-parse HEAD)" ]; then
  scripts/tidy.sh "$base"
else
  scripts/tidy.sh
fi

echo "== release build =="
run_suite build/release -DCMAKE_BUILD_TYPE=Release

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVORIN_SANITIZE=ON -DTAVORIN_BENCHMARKS=OFF

echo "== time-boxed fuzzing (clang, libFuzzer, ASan + UBSan) =="
FUZZ_BUILD_DIR=build/fuzz engine/fuzz/run-fuzz.sh
