#!/usr/bin/env bash
# Installs what is missing, builds and starts the program; the arguments go
# to the program ("--show-gas-cell-lines", "--qtlib-bellis").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build ZEF_UserInterface
PROGRAM=build/app/ZEF_UserInterface
if [ ! -x "$PROGRAM" ]; then
  echo "run: the build did not produce $PROGRAM" >&2
  exit 1
fi
exec "$PROGRAM" "$@"
