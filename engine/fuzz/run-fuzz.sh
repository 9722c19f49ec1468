#!/usr/bin/env bash
# Time-boxed fuzzing: builds the libFuzzer targets with clang, AddressSanitizer
# and UBSan, generates their seeds, and runs each target for a while
# (FUZZ_SECONDS, 60 by default), several at a time. Any crash, leak, timeout or
# broken invariant fails the run, and so does a unit of at most 64 KiB that
# takes 10 s, allocates 256 MB at once or lifts the process past 1.5 GB:
# slow or memory-hungry paths (quadratic checks, lists decoded into far more
# memory than their bytes) are faults here too; the input that caused it is kept in
# build-fuzz/artifacts/<target>/ and belongs, once fixed, in
# engine/fuzz/regressions/<target>/ so the regression tests replay it.
#
# Usage: engine/fuzz/run-fuzz.sh [target...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
# One core per target, leaving half of them for the rest of the machine.
parallel=${FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every file of targets/ is a target (as CMake builds them).
  for source in engine/fuzz/targets/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVORIN_FUZZ=ON -DTAVORIN_SHELL=OFF -DTAVORIN_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_all

bin="$build/engine/fuzz"
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work"
"$bin/fuzz_seed_generator" "$work/seeds" "${TAVORIN_VECTOR_DIR:-../shared/mls-test-vectors}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local target=$1
  local corpus="$work/corpus/$target"
  local artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  local extra=()
  case $target in
    request_line | private_state | json_differential) extra+=("-dict=engine/fuzz/dictionaries/json.dict") ;;
  esac
  local seeds=("$work/seeds/$target")
  if [ -d "engine/fuzz/regressions/$target" ]; then
    seeds+=("engine/fuzz/regressions/$target")
  fi
  # New inputs go to the first folder, so the seeds stay as generated.
  "$bin/fuzz_$target" "$corpus" "${seeds[@]}" "${extra[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1536 -malloc_limit_mb=256 -max_len=65536 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$work/$target.log" 2>&1
}

failed=()
pids=()
names=()
wait_one() {
  local pid=$1 name=$2
  if wait "$pid"; then
    echo "fuzz $name: $(grep -E '^stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}') runs, no crash"
  else
    echo "fuzz $name: FAILED"
    tail -n 40 "$work/$name.log"
    failed+=("$name")
  fi
}
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  names+=("$target")
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait_one "${pids[0]}" "${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait_one "${pids[$i]}" "${names[$i]}"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
