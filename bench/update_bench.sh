#!/usr/bin/env bash
# The content update side by side with the Unix pipeline, against nginx over
# HTTP/2 and against the test server over HTTP/1.1 (both on 127.0.0.1):
#   1. update of 1,000 changed files of 20 KB (vorn-host update) vs
#      curl --parallel --parallel-max 10 (--http2 against nginx) + md5sum of the files
#   2. 1,000 files of 20 KB through DownloadOneFile (vorn-bench-queue) vs the same curl
#   3. update pass over 10,000 unchanged files of 4 KB vs md5sum -c of them
#   4. growth: the update of packs of 1,000 / 10,000 / 100,000 files of 4 KB, unchanged
#      and with 10 % changed (nginx): wall time and peak memory
# Wall times are the best of 3 runs; peak memory is the maximum resident set (GNU time %M).
# Usage: bench/update_bench.sh [BUILD_DIR]
#   GROWTH="1000 10000 100000" sets the pack sizes of step 4 ("" skips it);
#   data lives under $VORN_BENCH_TMPDIR (default /tmp) and is removed at the end.
set -euo pipefail
BUILD=${1:-build/default}
HOST=$BUILD/host/vorn-host
PACK=$BUILD/tools/vorn-pack
SERVER=$BUILD/bench/vorn-test-server
NGINX=$BUILD/bench/vorn-nginx
QUEUE=$BUILD/bench/vorn-bench-queue
GROWTH=${GROWTH-1000 10000 100000}
for b in "$HOST" "$PACK" "$SERVER" "$NGINX" "$QUEUE"; do
  [ -x "$b" ] || { echo "missing $b: build first (cmake --build $BUILD)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time (./dev setup)" >&2; exit 1; }
TMP=$(mktemp -d "${VORN_BENCH_TMPDIR:-/tmp}/vorn-ubench-XXXXXX")
trap 'exec 3>&- 4>&- 2>/dev/null; wait 2>/dev/null; rm -rf "$TMP"' EXIT

now() { date +%s.%N; }
best() {  # best N PREP CMD...: seconds of the fastest of N runs, PREP (untimed) before each
  local n=$1 prep=$2; shift 2; local b=999999
  for _ in $(seq "$n"); do
    "$prep"
    local t0; t0=$(now); "$@" >/dev/null 2>"$TMP/err" || { echo "FAILED: $*" >&2; tail -5 "$TMP/err" >&2; exit 1; }
    local t; t=$(python3 -c "print($(now)-$t0)"); b=$(python3 -c "print(min($b,$t))")
  done
  echo "$b"
}
peak() {  # peak PREP CMD...: KiB
  local prep=$1; shift
  "$prep"
  /usr/bin/time -f %M -o "$TMP/mem" "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
  tail -1 "$TMP/mem"
}
randfiles() {  # randfiles DIR COUNT SIZE
  python3 - "$@" <<'PY'
import os, sys
d, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(d, exist_ok=True)
for i in range(n):
    with open(os.path.join(d, f"f{i}.bin"), "wb") as f:
        f.write(os.urandom(size))
PY
}
# a build folder with N random files (the manifest bundle is a small file of its own)
buildfolder() { randfiles "$1/mainapp" "$2" "$3"; echo manifest > "$1/mainapp/mainapp"; }
ROWS=()
row() { ROWS+=("$*"); }  # name|vorn s|baseline s|vorn KiB|baseline KiB
noprep() { :; }

mkdir -p "$TMP/www" "$TMP/pkg"
# each server runs until its standard input (a pipe this script holds open) closes
serve() {  # serve NAME PROGRAM: starts PROGRAM on the published tree, prints its "PORT CAFILE" line
  mkfifo "$TMP/$1.in" "$TMP/$1.out"
  "$2" "$TMP/www" < "$TMP/$1.in" > "$TMP/$1.out" &
}
serve srv "$SERVER"; exec 3> "$TMP/srv.in"; read -r SPORT SCA < "$TMP/srv.out"
serve ngx "$NGINX"; exec 4> "$TMP/ngx.in"
read -r NPORT NCA < "$TMP/ngx.out" || { echo "nginx did not start (is it installed?)" >&2; exit 1; }
echo "test server https://127.0.0.1:$SPORT (HTTP/1.1), nginx https://127.0.0.1:$NPORT (HTTP/2)"
echo '{"testLocalUrl": true, "wrapVersion": 1}' > "$TMP/pkg/config.json"
export SCA NCA TMP HOST

echo "== 1, 2. 1,000 changed files of 20 KB"
buildfolder "$TMP/b1" 1000 20480
"$PACK" publish "$TMP/b1" "$TMP/www" --platform android --env test --version 1 >/dev/null
buildfolder "$TMP/old1" 1000 20480
cp "$TMP/b1/mainapp/mainapp" "$TMP/old1/mainapp/mainapp"
"$PACK" list "$TMP/old1" --out "$TMP/old1.txt" >/dev/null
mv "$TMP/old1.txt" "$TMP/old1/mainapp.txt"
prep1() { rm -rf "$TMP/d1" "$TMP/c1" "$TMP/q1"; cp -a "$TMP/old1" "$TMP/d1"; mkdir -p "$TMP/c1" "$TMP/q1"; }
for srv in nginx test; do
  # each server has its own certificate
  if [ $srv = nginx ]; then PORT=$NPORT; H2=--http2; P="HTTP/2"; CA=$NCA; else PORT=$SPORT; H2=; P="HTTP/1.1"; CA=$SCA; fi
  URL=https://127.0.0.1:$PORT
  : > "$TMP/curl-$srv.cfg"
  for i in $(seq 0 999); do
    printf 'url = "%s/android/test/1/mainapp/f%d.bin"\noutput = "%s/c1/f%d.bin"\n' "$URL" "$i" "$TMP" "$i" >> "$TMP/curl-$srv.cfg"
  done
  export URL H2 srv CA
  curl1() { curl -s $H2 --cacert "$CA" --parallel --parallel-max 10 -K "$TMP/curl-$srv.cfg" && md5sum "$TMP"/c1/*.bin; }
  curlonly() { curl -s $H2 --cacert "$CA" --parallel --parallel-max 10 -K "$TMP/curl-$srv.cfg"; }
  update1() { "$HOST" update mainapp --data "$TMP/d1" --packaged "$TMP/pkg" --server "$URL" --ca-file "$CA" --clock virtual; }
  queue1() { "$QUEUE" "$URL/android/test/1/mainapp" 1000 "$TMP/q1" "$CA"; }
  export -f curl1 curlonly update1 queue1
  C=$(best 3 prep1 curl1); V=$(best 3 prep1 update1)
  diff -r "$TMP/b1/mainapp" "$TMP/d1/mainapp"
  VM=$(peak prep1 bash -c update1); CM=$(peak prep1 bash -c curl1)
  row "update 1,000 x 20 KB changed, $P|$V|$C|$VM|$CM"
  C=$(best 3 prep1 curlonly); V=$(best 3 prep1 queue1)
  cmp "$TMP/b1/mainapp/f999.bin" "$TMP/q1/f999.bin"
  row "DownloadOneFile 1,000 x 20 KB, $P|$V|$C|-|-"
done

echo "== 3. pass over 10,000 unchanged files of 4 KB"
mkdir -p "$TMP/pkg2"
echo '{"testLocalUrl": true, "wrapVersion": 2}' > "$TMP/pkg2/config.json"
buildfolder "$TMP/b2" 10000 4096
"$PACK" publish "$TMP/b2" "$TMP/www" --platform android --env test --version 2 >/dev/null
mkdir -p "$TMP/d2"; cp -a "$TMP/b2/mainapp" "$TMP/d2/"
cp "$TMP/www/android/test/2/mainapp.txt" "$TMP/d2/mainapp.txt"
awk -F'|' '{print $2 "  " $1}' "$TMP/d2/mainapp.txt" > "$TMP/d2.md5"
md5check() { (cd "$TMP/d2" && md5sum --quiet -c "$TMP/d2.md5"); }
pass2() { "$HOST" update mainapp --data "$TMP/d2" --packaged "$TMP/pkg2" --server "https://127.0.0.1:$NPORT" --ca-file "$NCA" --clock virtual; }
export -f md5check pass2
export NPORT
[ "$(pass2 2>/dev/null)" = "no update" ] || { echo "a pass over current files did not report 'no update'" >&2; exit 1; }
C=$(best 3 noprep md5check); V=$(best 3 noprep pass2)
VM=$(peak noprep bash -c pass2); CM=$(peak noprep bash -c md5check)
row "pass 10,000 x 4 KB unchanged|$V|$C|$VM|$CM"

GROWS=()
if [ -n "$GROWTH" ]; then
  echo "== 4. growth: packs of $GROWTH files of 4 KB (nginx)"
  v=10
  for n in $GROWTH; do
    v=$((v + 1))
    mkdir -p "$TMP/g/pkg$v"
    echo "{\"testLocalUrl\": true, \"wrapVersion\": $v}" > "$TMP/g/pkg$v/config.json"
    rm -rf "$TMP/g/b" "$TMP/g/d"
    buildfolder "$TMP/g/b" "$n" 4096
    mkdir -p "$TMP/g/d"; cp -a "$TMP/g/b/mainapp" "$TMP/g/d/"
    "$PACK" list "$TMP/g/d" --out "$TMP/g/installed.txt" >/dev/null
    cp "$TMP/g/installed.txt" "$TMP/g/d/mainapp.txt"
    # the server's version: every tenth file changed
    mkdir -p "$TMP/g/old"
    for ((i = 0; i < n; i += 10)); do
      cp "$TMP/g/b/mainapp/f$i.bin" "$TMP/g/old/f$i.bin"
      head -c 4096 /dev/urandom > "$TMP/g/b/mainapp/f$i.bin"
    done
    "$PACK" publish "$TMP/g/b" "$TMP/www" --platform android --env test --version $v >/dev/null
    export GV=$v
    gupdate() { "$HOST" update mainapp --data "$TMP/g/d" --packaged "$TMP/g/pkg$GV" --server "https://127.0.0.1:$NPORT" --ca-file "$NCA" --clock virtual --max-seconds 3600; }
    # back to the installed version: the old tenth and the old list
    grestore() { cp "$TMP"/g/old/*.bin "$TMP/g/d/mainapp/"; cp "$TMP/g/installed.txt" "$TMP/g/d/mainapp.txt"; }
    gcurrent() { cp "$TMP/www/android/test/$GV/mainapp.txt" "$TMP/g/d/mainapp.txt"; cp "$TMP"/g/b/mainapp/*.bin "$TMP/g/d/mainapp/" 2>/dev/null || true; }
    export -f gupdate grestore
    T=$(best 3 grestore gupdate); M=$(peak grestore bash -c gupdate)
    diff -rq "$TMP/g/b/mainapp" "$TMP/g/d/mainapp" >/dev/null
    U=$(best 3 noprep gupdate); UM=$(peak noprep bash -c gupdate)  # now current: the pass finds nothing to do
    GROWS+=("$n|$U|$UM|$T|$M")
    rm -rf "$TMP/g/old" "$TMP/www/android/test/$v"
  done
fi

echo
python3 - "${#GROWS[@]}" "${GROWS[@]}" "${ROWS[@]}" <<'PY'
import sys
ng = int(sys.argv[1]); grows = [g.split("|") for g in sys.argv[2:2 + ng]]
rows = [r.split("|") for r in sys.argv[2 + ng:]]
print(f"{'operation':44} {'vorn s':>8} {'base s':>8} {'ratio':>6} {'vorn KiB':>9} {'base KiB':>9}")
for name, v, b, vm, bm in rows:
    print(f"{name:44} {float(v):8.3f} {float(b):8.3f} {float(v)/float(b):6.2f} {vm:>9} {bm:>9}")
if grows:
    print()
    print(f"{'files':>8} {'unchanged s':>12} {'KiB':>8} {'10% changed s':>14} {'KiB':>8} {'us/file':>8}")
    for n, u, um, t, m in grows:
        print(f"{int(n):8} {float(u):12.3f} {int(um):8} {float(t):14.3f} {int(m):8} {1e6*float(t)/int(n):8.1f}")
PY
