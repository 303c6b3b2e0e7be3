#!/usr/bin/env bash
# Installs what is missing and makes the optimised build in build/ (or $1);
# further arguments name the targets to build (default: all, benchmarks too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD="${1:-build}"
shift || true
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEF_BUILD_TESTS=OFF
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD" -j "${ZEF_JOBS:-$(nproc)}" "${targets[@]}"
