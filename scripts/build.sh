#!/usr/bin/env bash
# Installs what is missing and makes the optimised build in build/ (or $1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD="${1:-build}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEF_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "${ZEF_JOBS:-$(nproc)}"
