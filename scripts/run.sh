#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
PROGRAM=build/app/ZEF_UserInterface
if [ -x "$PROGRAM" ]; then
  exec "$PROGRAM" "$@"
fi
echo "The libraries and benchmarks are built in build/; the program itself is not part of this version yet."
