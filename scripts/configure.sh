#!/usr/bin/env bash
# Configures a build folder the way CI builds it.
#   release   gcc, Release, warnings as errors, benchmarks included
#   sanitize  clang, AddressSanitizer + UBSan, the engine and MLS libraries
#             instrumented for libFuzzer: the sanitizer suite and the fuzz
#             targets come from this one build
# Ninja is used when present, and ccache (objects kept in the user's cache
# folder between runs) when present; neither is needed.
#
# Usage: scripts/configure.sh release|sanitize <build-dir> [cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:?release or sanitize}
dir=${2:?build folder}
shift 2

args=(-DTAVORIN_WERROR=ON)
case $kind in
  release) args+=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize)
    # Line tables are all the sanitizers' reports need, and far cheaper to
    # build than full debug information.
    args+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
      -DTAVORIN_SANITIZE=ON -DTAVORIN_FUZZ=ON -DTAVORIN_BENCHMARKS=OFF) ;;
  *) echo "configure.sh: unknown build kind '$kind'" >&2; exit 2 ;;
esac

if command -v ninja >/dev/null 2>&1; then
  # A folder configured earlier with another generator is started afresh.
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  args+=(-G Ninja)
fi
if command -v ccache >/dev/null 2>&1; then
  # Depend mode takes the headers from the compiler's own dependency output
  # instead of running the preprocessor once more, so a cold build costs
  # little extra; paths under the checkout are hashed relative to it, so
  # another clone finds the same objects; objects built with a precompiled
  # header are cacheable only with the relaxations below.
  launcher="env;CCACHE_DEPEND=1;CCACHE_BASEDIR=$(pwd)"
  launcher+=";CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
  args+=("-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
fi

cmake -S . -B "$dir" "${args[@]}" "$@" >/dev/null
