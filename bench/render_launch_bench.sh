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

measure() {  # label, extra args...
  local label="$1"; shift
  local start end
  start=$(date +%s%N)
  for i in $(seq "$runs"); do
    "$host" run --demo --clock virtual --data "$tmp/d$i-$label" "$@" >/dev/null 2>&1
  done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))  # microseconds per launch
}

none=$(measure none --render none)
auto=$(measure auto --render auto)
shot=$(measure shot --render auto --screenshot "$tmp/main.png")
echo "launch to main page, mean of $runs runs:"
printf "  --render none        %8.1f ms\n" "$(echo "$none / 1000" | bc -l)"
printf "  --render auto        %8.1f ms  (%.3fx)\n" "$(echo "$auto / 1000" | bc -l)" "$(echo "$auto / $none" | bc -l)"
printf "  auto + --screenshot  %8.1f ms  (%.3fx)\n" "$(echo "$shot / 1000" | bc -l)" "$(echo "$shot / $none" | bc -l)"
