#!/usr/bin/env bash
# The program without an instrument: installs what is missing, builds the
# program and the stand-in controller (Release, in build-demo/ or
# $ZEF_DEMO_BUILD_DIR) and starts both through scripts/demo-start.sh, with
# the home folder home/ inside that build, kept from run to run. The
# arguments go to the program ("--qtlib-bellis", "--show-gas-cell-lines").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD="${ZEF_DEMO_BUILD_DIR:-build-demo}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEF_BUILD_TESTS=ON
cmake --build "$BUILD" -j "${ZEF_JOBS:-$(nproc)}" --target ZEF_UserInterface zef_fake_controller
exec bash scripts/demo-start.sh "$BUILD/home" "$BUILD/app/ZEF_UserInterface" "$BUILD/tests/link/fake/zef_fake_controller" "$@"
