#!/usr/bin/env bash
# Formats, with clang-format and the .clang-format files of the tree, the C++
# files changed against a base (default: the merge base with origin/main), so
# the tree converges on one layout without a mass reformat.
#
# Usage: scripts/format.sh [--check] [base-ref]
#   --check  change nothing; list the files that would change, fail if any
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
base=${1:-$(git merge-base HEAD origin/main 2>/dev/null || echo HEAD)}
formatter=$(command -v clang-format-14 || command -v clang-format)

mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h')
unformatted=()
for f in "${files[@]}"; do
  if [ "$check" -eq 1 ]; then
    "$formatter" --dry-run "$f" 2>&1 | grep -q . && unformatted+=("$f")
  else
    "$formatter" -i "$f"
  fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${unformatted[@]}"
  exit 1
fi
