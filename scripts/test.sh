#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test build and runs every
# test: inside a network namespace with only loopback where the machine
# allows it, under Xvfb and on a private D-Bus session bus.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

BUILD="${ZEF_TEST_BUILD_DIR:-build-test}"
JOBS="${ZEF_JOBS:-$(nproc)}"

cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DZEF_SANITIZE=ON
cmake --build "$BUILD" -j "$JOBS"

if unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && exec bash scripts/ctest-session.sh "$1" "$2"' _ "$BUILD" "$JOBS"
else
  echo "WARNING: cannot create a network namespace here; tests run with the machine's network" >&2
  exec bash scripts/ctest-session.sh "$BUILD" "$JOBS"
fi
