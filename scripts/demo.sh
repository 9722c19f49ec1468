#!/usr/bin/env bash
# Builds tavorin-crypto and walks through a short session with it, printing
# every request and reply.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
node scripts/demo.mjs build/release/engine/tavorin-crypto
