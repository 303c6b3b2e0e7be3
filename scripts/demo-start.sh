#!/usr/bin/env bash
# Starts a built program against the stand-in controller:
#   demo-start.sh <demo home> <program> <zef_fake_controller> [program arguments]
# The stand-in serves on a loopback address ($ZEF_DEMO_ADDRESS, default
# 127.0.0.77) at the program's ports, answers discovery there and holds one
# measurement. The program runs with the demo home as its home, whose
# settings connect it to that address at once: the user's ~/.zef.ini is never
# read or written. The demo home is made when missing and kept at exit, with
# what the operator saved in it, the settings and the program's cache. The
# stand-in ends when the program does.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: demo-start.sh <demo home> <program> <zef_fake_controller> [program arguments]" >&2
  exit 2
fi
DEMO_HOME="$1"
PROGRAM="$2"
CONTROLLER="$3"
shift 3
ADDRESS="${ZEF_DEMO_ADDRESS:-127.0.0.77}"
case "$ADDRESS" in
  127.*) ;;
  *) echo "demo-start: only a loopback address (127.0.0.N) is used, not $ADDRESS" >&2; exit 2 ;;
esac
for f in "$PROGRAM" "$CONTROLLER"; do
  if [ ! -x "$f" ]; then
    echo "demo-start: $f is not built" >&2
    exit 1
  fi
done

mkdir -p "$DEMO_HOME"
DEMO_HOME="$(cd "$DEMO_HOME" && pwd)"
controller_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$controller_pid" ] && kill "$controller_pid" 2>/dev/null || true
  [ -n "$controller_pid" ] && wait "$controller_pid" 2>/dev/null || true
  echo "demo: what you saved stays in $DEMO_HOME"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# Settings the operator changed in an earlier demo stay while they still
# reach the stand-in.
settings="$DEMO_HOME/.zef.ini"
if ! grep -q "\"controller ip\": *\"$ADDRESS\"" "$settings" 2>/dev/null ||
  ! grep -q '"autoconnect": *true' "$settings"; then
  printf '{"autoconnect": true, "controller ip": "%s", "localController": false}\n' "$ADDRESS" >"$settings"
fi

"$CONTROLLER" "$ADDRESS" --measured </dev/null &
controller_pid=$!
echo "demo: stand-in controller on $ADDRESS (process $controller_pid)"
echo "demo: the program's home, where it saves, is $DEMO_HOME"

# The program finds the stand-in by discovery (aimed at it alone) and
# connects to it as its settings say.
HOME="$DEMO_HOME" XDG_CACHE_HOME="$DEMO_HOME/.cache" ZEF_DISCOVERY_TARGETS="$ADDRESS:55555" "$PROGRAM" "$@" &
program_pid=$!
set +e
wait "$program_pid"
rc=$?
set -e
program_pid=""
exit "$rc"
