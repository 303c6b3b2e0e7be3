#!/usr/bin/env bash
# Builds the benchmarks optimised and runs every one; each figure is a ratio
# against a baseline timed interleaved in the same run and is printed as
# "BENCH <name> <ratio> target <t> must <m>". A benchmark fails when it exits
# non-zero (a missed must, a failed run, a crash) or prints no BENCH line;
# the summary names the failed ones and the exit status is then non-zero.
# ZEF_BENCH_MUST_SCALE (e.g. 0.01) scales every must, to check the failing path.
# A benchmark of the scene needs a display (a file <name>.display beside it):
# it runs on a private Xvfb server through xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=()
ran=0
for b in build/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  ran=$((ran + 1))
  echo "== $name"
  set +e
  if [ -f "$b.display" ]; then
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$b" | tee "$log"
  else
    "$b" | tee "$log"
  fi
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -ne 0 ]; then
    missed=$(sed -n 's/^MUST FAILED \([^:]*\):.*/\1/p' "$log" | paste -sd ' ' -)
    failed+=("$name: exit status $rc${missed:+, missed must: $missed}")
  elif ! grep -q '^BENCH ' "$log"; then
    failed+=("$name: no BENCH line")
  fi
done
echo "== summary"
if [ "$ran" -eq 0 ]; then
  echo "no benchmark found in build/bench" >&2
  exit 1
fi
if [ "${#failed[@]}" -ne 0 ]; then
  echo "${#failed[@]} of $ran benchmarks failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "all $ran benchmarks met their musts"
