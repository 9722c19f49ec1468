#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the production sources (mls, engine/src,
# shell/core; no tests) and fails on any finding. The compile database comes
# from a clang configure in build/tidy; nothing is compiled.
#
# Usage: scripts/tidy.sh [base-ref]
#   base-ref given: only the sources changed against it, plus the sources of
#   changed headers (same folder and name). TIDY_ALL=1 checks everything.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIDY_BUILD_DIR:-build/tidy}
jobs=${TIDY_JOBS:-$(nproc)}
production() {
  grep -E '^(mls|engine/src|shell/core)/.*\.(cpp|h)$' |
    grep -v -E '(_test|_bench|_test_support)\.(cpp|h)$|/(testing|tests)/' || true
}

if [ -n "${1:-}" ] && [ "${TIDY_ALL:-0}" != 1 ]; then
  mapfile -t changed < <(git diff --name-only --diff-filter=ACMR "$1" | production)
  sources=()
  for f in "${changed[@]}"; do
    source="${f%.*}.cpp"
    [ -f "$source" ] && sources+=("$source")
  done
  mapfile -t sources < <(printf '%s\n' "${sources[@]}" | grep . | sort -u || true)
else
  mapfile -t sources < <(git ls-files | production | grep '\.cpp$')
fi
if [ ${#sources[@]} -eq 0 ]; then
  echo "clang-tidy: no production sources to check"
  exit 0
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DTAVORIN_BENCHMARKS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
echo "clang-tidy: ${#sources[@]} files, $jobs at a time"
# run-clang-tidy takes regular expressions; each is one file's whole path.
patterns=()
for f in "${sources[@]}"; do
  patterns+=("^$(pwd)/${f//./\\.}\$")
done
"$runner" -clang-tidy-binary "$tidy" -p "$build" -quiet -j "$jobs" "${patterns[@]}"
