#!/usr/bin/env bash
# Builds the benchmarks optimised and runs each one; every figure is printed
# as a ratio against a baseline timed in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
status=0
for b in build/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
