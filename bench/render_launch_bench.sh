#!/usr/bin/env bash
# The virtual-clock demo launch to the main page: wall time with --render auto
# (the default) against --render none (no drawing at all, as before rendering
# existed), and with a screenshot for reference. Usage: bench/render_launch_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
host=build/default/host/vorn-host
runs="${1:-10}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Runs one launch and prints its wall time in microseconds.
once() {  # data folder, extra args...
  local data="$1"; shift
  local start end
  start=$(date +%s%N)
  "$host" run --demo --clock virtual --data "$data" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

# The three kinds take turns, so a change in the machine's load touches them alike.
none=0 auto=0 shot=0
for i in $(seq "$runs"); do
  none=$(( none + $(once "$tmp/n$i" --render none) ))
  auto=$(( auto + $(once "$tmp/a$i" --render auto) ))
  shot=$(( shot + $(once "$tmp/s$i" --render auto --screenshot "$tmp/main.png") ))
done
echo "launch to main page, mean of $runs runs:"
printf "  --render none        %8.1f ms\n" "$(echo "$none / $runs / 1000" | bc -l)"
printf "  --render auto        %8.1f ms  (%.3fx)\n" "$(echo "$auto / $runs / 1000" | bc -l)" "$(echo "$auto / $none" | bc -l)"
printf "  auto + --screenshot  %8.1f ms  (%.3fx)\n" "$(echo "$shot / $runs / 1000" | bc -l)" "$(echo "$shot / $none" | bc -l)"
