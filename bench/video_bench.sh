#!/usr/bin/env bash
# The video player against the ffmpeg tool on a 30 s 1280x720 H.264 clip made for the run:
#   1. decode: frames per second of vorn-bench-video (decode, RGBA conversion, the frame into the
#      render texture) vs `ffmpeg -i clip -f null -` (decode only), best of 3
#   2. playback: the main thread's cost per frame while the clip plays at 60 frames per second
# Usage: bench/video_bench.sh [BUILD_DIR] [--render null|headless]
set -euo pipefail
BUILD=${1:-build/default}
RENDER=${3:-headless}
BENCH=$BUILD/bench/vorn-bench-video
[ -x "$BENCH" ] || { echo "missing $BENCH: build first (cmake --build $BUILD --target vorn-bench-video)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing: apt-get install ffmpeg (./dev setup)" >&2; exit 1; }
TMP=$(mktemp -d "${VORN_BENCH_TMPDIR:-/tmp}/vorn-vbench-XXXXXX")
trap 'rm -rf "$TMP"' EXIT
CLIP=$TMP/clip720.mp4
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30:duration=30 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "$CLIP"
frames=900

now() { date +%s.%N; }
best_ffmpeg() {
  local b=999999 t0 t1
  for _ in 1 2 3; do
    t0=$(now); ffmpeg -nostdin -loglevel error "$@" -i "$CLIP" -f null - ; t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { d = z - a; print (d < b) ? d : b }')
  done
  echo "$b"
}
t_auto=$(best_ffmpeg)
t_one=$(best_ffmpeg -threads 1)
printf 'ffmpeg    -f null (threads auto)  %d frames in %.3f s: %.1f frames/s\n' $frames "$t_auto" "$(awk -v n=$frames -v t="$t_auto" 'BEGIN { print n / t }')"
printf 'ffmpeg    -f null (threads 1)     %d frames in %.3f s: %.1f frames/s\n' $frames "$t_one" "$(awk -v n=$frames -v t="$t_one" 'BEGIN { print n / t }')"
for _ in 1 2 3; do "$BENCH" "$CLIP" --render "$RENDER" --seconds 0; done | grep '^decode' | sort -t: -k2 -n | tail -1
"$BENCH" "$CLIP" --render "$RENDER" --seconds 10 | grep '^playback'
