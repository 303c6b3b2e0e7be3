#!/usr/bin/env bash
# Installs what is missing, checks the style of every tracked source, builds
# the sanitizer test build and runs every test: inside a network namespace
# with only loopback where the machine allows it, under Xvfb and on a private
# D-Bus session bus.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

# Style: every tracked C++ file as .clang-format lays it out.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_sources() { git ls-files -z -- '*.cpp' '*.h'; }
else
  list_sources() { find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi
if ! list_sources | xargs -0 clang-format --dry-run --Werror; then
  echo "test.sh: files above differ from .clang-format (fix with clang-format -i <file>)" >&2
  exit 1
fi

BUILD="${ZEF_TEST_BUILD_DIR:-build-test}"
JOBS="${ZEF_JOBS:-$(nproc)}"

# Line tables (-g1) are all the sanitizers' reports need; full debug
# information costs about a third of the build's time. The benchmarks are
# built optimised by scripts/bench.sh: here they would only add two minutes
# of a 2-core build.
cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DZEF_SANITIZE=ON \
  -DZEF_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"

if unshare -n true 2>/dev/null; then
  exec unshare -n bash -c 'ip link set lo up && exec bash scripts/ctest-session.sh "$1" "$2"' _ "$BUILD" "$JOBS"
else
  echo "WARNING: cannot create a network namespace here; tests run with the machine's network" >&2
  exec bash scripts/ctest-session.sh "$BUILD" "$JOBS"
fi
