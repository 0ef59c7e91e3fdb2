#!/usr/bin/env bash
# End-to-end comparisons on the loopback HTTPS test server:
#   1. 200 MB streamed: vorn-host fetch --stream vs curl -s -o (wall time, peak memory)
#   2. 1,000 files of 20 KB: DownloadOneFile vs curl --parallel --parallel-max 10
#   3. vorn-host unzip vs unzip -o -q on a 100 MB archive of 2,000 files
#   4. vorn-host md5 vs md5sum on 500 MB
# Usage: bench/net_bench.sh BUILD_DIR   (data lives in a temporary folder, removed at the end)
set -euo pipefail
BUILD=${1:-build/default}
HOST=$BUILD/host/vorn-host
SERVER=$BUILD/bench/vorn-test-server
QUEUE=$BUILD/bench/vorn-bench-queue
TMP=$(mktemp -d /tmp/vorn-bench-XXXXXX)
trap 'exec 3>&- ; wait 2>/dev/null; rm -rf "$TMP"' EXIT

now() { date +%s.%N; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
# best of N runs of a command: prints seconds
best() {
  local n=$1; shift; local b=999999
  for _ in $(seq "$n"); do
    local t0; t0=$(now); "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
    local t; t=$(python3 -c "print($(now)-$t0)"); b=$(python3 -c "print(min($b,$t))")
  done
  echo "$b"
}

mkdir -p "$TMP/www/small" "$TMP/out"
head -c 200000000 /dev/urandom > "$TMP/www/big.bin"
for i in $(seq 0 999); do head -c 20480 /dev/urandom > "$TMP/www/small/f$i.bin"; done

coproc SRV { "$SERVER" "$TMP/www"; }
exec 3>&"${SRV[1]}"
read -r PORT CA <&"${SRV[0]}"
URL=https://127.0.0.1:$PORT
echo "server on $URL"

echo "== 200 MB streamed"
C=$(best 3 curl -s --cacert "$CA" -o "$TMP/out/curl.bin" "$URL/big.bin")
V=$(best 3 "$HOST" fetch "$URL/big.bin" "$TMP/out/vorn.bin" --stream --ca-file "$CA")
cmp "$TMP/www/big.bin" "$TMP/out/vorn.bin"
MEM=$(/usr/bin/time -f %M "$HOST" fetch "$URL/big.bin" "$TMP/out/vorn.bin" --stream --ca-file "$CA" 2>&1 >/dev/null | tail -1)
CMEM=$(/usr/bin/time -f %M curl -s --cacert "$CA" -o "$TMP/out/curl.bin" "$URL/big.bin" 2>&1 | tail -1)
head -c 20000000 "$TMP/www/big.bin" > "$TMP/www/mid.bin"
MEM20=$(/usr/bin/time -f %M "$HOST" fetch "$URL/mid.bin" "$TMP/out/mid.bin" --stream --ca-file "$CA" 2>&1 >/dev/null | tail -1)
echo "curl ${C}s  vorn ${V}s  ratio $(ratio "$V" "$C")"
echo "peak RSS: vorn fetch --stream 200 MB ${MEM} KiB, 20 MB ${MEM20} KiB; curl ${CMEM} KiB"

echo "== 1,000 files of 20 KB"
: > "$TMP/curl.cfg"
for i in $(seq 0 999); do printf 'url = "%s/small/f%d.bin"\noutput = "%s/out/c/f%d.bin"\n' "$URL" "$i" "$TMP" "$i" >> "$TMP/curl.cfg"; done
mkdir -p "$TMP/out/c"
C=$(best 3 curl -s --cacert "$CA" --parallel --parallel-max 10 -K "$TMP/curl.cfg")
qrun() { rm -rf "$TMP/out/q"; mkdir -p "$TMP/out/q"; "$QUEUE" "$URL/small" 1000 "$TMP/out/q" "$CA"; }
V=$(best 3 qrun)
cmp "$TMP/www/small/f999.bin" "$TMP/out/q/f999.bin"
echo "curl ${C}s  DownloadOneFile ${V}s  ratio $(ratio "$V" "$C")"

echo "== unzip 100 MB, 2,000 files"
mkdir -p "$TMP/ztree"
for d in $(seq 0 19); do
  mkdir -p "$TMP/ztree/d$d"
  for f in $(seq 0 99); do head -c 52428 /dev/urandom > "$TMP/ztree/d$d/f$f.bin"; done
done
(cd "$TMP/ztree" && zip -q -r -0 "$TMP/a.zip" .)
C=$(best 3 unzip -o -q "$TMP/a.zip" -d "$TMP/out/uz")
V=$(best 3 "$HOST" unzip "$TMP/a.zip" "$TMP/out/vz")
diff -r "$TMP/out/uz" "$TMP/out/vz"
echo "unzip ${C}s  vorn ${V}s  ratio $(ratio "$V" "$C")"

echo "== md5 500 MB"
cat "$TMP/www/big.bin" "$TMP/www/big.bin" > "$TMP/500.bin"; head -c 100000000 "$TMP/www/big.bin" >> "$TMP/500.bin"
C=$(best 3 md5sum "$TMP/500.bin")
V=$(best 3 "$HOST" md5 "$TMP/500.bin")
[ "$(md5sum "$TMP/500.bin" | cut -d' ' -f1)" = "$("$HOST" md5 "$TMP/500.bin" | cut -d' ' -f1)" ]
echo "md5sum ${C}s  vorn ${V}s  ratio $(ratio "$V" "$C")"
