#!/usr/bin/env bash
# Runs ctest under a virtual X server and a private session bus; arguments
# after the first two go to ctest (-L unit, -R name, ...).
set -euo pipefail
BUILD="$1"
JOBS="$2"
shift 2
XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- \
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
