#!/usr/bin/env bash
# Time-boxed fuzzing: builds the libFuzzer targets (the clang sanitizer build
# of scripts/configure.sh: AddressSanitizer and UBSan), generates their seeds,
# and runs the targets, one per CPU at a time. Any crash, leak, timeout or
# broken invariant fails the run, and so does a unit of at most 64 KiB that
# takes 10 s, allocates 256 MB at once or lifts the process past 1.5 GB:
# slow or memory-hungry paths (quadratic checks, lists decoded into far more
# memory than their bytes) are faults here too; the input that caused it is
# kept in <build>/artifacts/<target>/ and belongs, once fixed, in
# engine/fuzz/regressions/<target>/ so the regression tests replay it.
#
# The stage takes about FUZZ_BUDGET seconds of wall time (180 by default) on
# any machine: the targets share it in rounds of one per CPU, each running
# between 20 and 120 s. FUZZ_SECONDS fixes the time per target instead, and
# FUZZ_PARALLEL the number run at once.
#
# Usage: engine/fuzz/run-fuzz.sh [target...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${FUZZ_BUILD_DIR:-build/sanitize}
parallel=${FUZZ_PARALLEL:-$(nproc)}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every file of targets/ is a target (as CMake builds them).
  for source in engine/fuzz/targets/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
seconds=${FUZZ_SECONDS:-$(( ${FUZZ_BUDGET:-180} / rounds ))}
if [ -z "${FUZZ_SECONDS:-}" ]; then
  seconds=$(( seconds < 20 ? 20 : seconds > 120 ? 120 : seconds ))
fi
echo "fuzzing ${#targets[@]} targets, $parallel at a time, $seconds s each"

scripts/configure.sh sanitize "$build"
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
