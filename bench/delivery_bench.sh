#!/usr/bin/env bash
# End-to-end comparisons of the content-delivery operations on the loopback HTTPS test server:
#   1. packaged extraction of 100 MB in 2,000 files (vorn-bench-extract) vs unzip -o -q of the archives
#   2. update of 1,000 changed files of 20 KB (vorn-host update) vs curl --parallel-max 10 + md5sum
#   3. update pass over 10,000 unchanged files of 4 KB (hashing only) vs md5sum -c
#   4. 200 MB sub-app download and install (vorn-host subapp) vs curl + unzip -o -q; peak memory
#      also for a 20 MB sub-app, to show it does not grow with the archive
# Wall times are the best of 3 runs; peak memory is the maximum resident set (GNU time %M).
# Usage: bench/delivery_bench.sh [BUILD_DIR]   (data lives in a temporary folder under
#   $VORN_BENCH_TMPDIR, default /tmp, removed at the end)
set -euo pipefail
BUILD=${1:-build/default}
HOST=$BUILD/host/vorn-host
PACK=$BUILD/tools/vorn-pack
SERVER=$BUILD/bench/vorn-test-server
EXTRACT=$BUILD/bench/vorn-bench-extract
for b in "$HOST" "$PACK" "$SERVER" "$EXTRACT"; do
  [ -x "$b" ] || { echo "missing $b: build first (cmake --build $BUILD)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time (./dev setup)" >&2; exit 1; }
TMP=$(mktemp -d "${VORN_BENCH_TMPDIR:-/tmp}/vorn-dbench-XXXXXX")
SRV_PID=
trap '[ -n "$SRV_PID" ] && kill "$SRV_PID" 2>/dev/null; wait 2>/dev/null; rm -rf "$TMP"' EXIT
export TMP HOST EXTRACT

now() { date +%s.%N; }
# best of N runs: `best N PREP CMD...` runs PREP (untimed, ":" for none) before each timed run of CMD
best() {
  local n=$1 prep=$2; shift 2; local b=999999
  for _ in $(seq "$n"); do
    "$prep"
    local t0; t0=$(now); "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
    local t; t=$(python3 -c "print($(now)-$t0)"); b=$(python3 -c "print(min($b,$t))")
  done
  echo "$b"
}
# peak resident memory in KiB of one run, the largest of the processes CMD runs
# (CMD may be an exported function): `peak PREP CMD...`
peak() {
  local prep=$1; shift
  "$prep"
  /usr/bin/time -f %M -o "$TMP/mem" bash -c '"$@"' _ "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
  tail -1 "$TMP/mem"
}
# random files: `randfiles DIR COUNT SIZE [PREFIX]`
randfiles() {
  python3 - "$@" <<'EOF'
import os, sys
d, n, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
prefix = sys.argv[4] if len(sys.argv) > 4 else "f"
os.makedirs(d, exist_ok=True)
for i in range(n):
    with open(os.path.join(d, f"{prefix}{i}.bin"), "wb") as f:
        f.write(os.urandom(size))
EOF
}
# two checksum lists with the same entries (blank lines aside)
samelist() { diff <(grep -v '^$' "$1") <(grep -v '^$' "$2") >/dev/null || { echo "lists differ: $1 $2" >&2; exit 1; }; }
ROWS=()
row() { ROWS+=("$*"); }  # name|vorn s|baseline s|vorn KiB|baseline KiB

mkdir -p "$TMP/www"
coproc SRV { "$SERVER" "$TMP/www"; }
read -r PORT CA <&"${SRV[0]}"
URL=https://127.0.0.1:$PORT
export CA URL
echo "server on $URL"
# the packaged folder of the update runs: local server list, pack version 1
mkdir -p "$TMP/pkg"
echo '{"testLocalUrl": true, "wrapVersion": 1}' > "$TMP/pkg/config.json"

echo "== 1. packaged extraction, 100 MB in 2,000 files"
randfiles "$TMP/b1/bytes" 50 52428
randfiles "$TMP/b1/mainapp" 1900 52428
randfiles "$TMP/b1/mainappraw" 50 52428
"$PACK" packaged "$TMP/b1" "$TMP/p1" >/dev/null
prep1() { rm -rf "$TMP/d1" "$TMP/u1"; mkdir -p "$TMP/d1" "$TMP/u1"; }
unzip3() { for z in bytes mainapp mainappraw; do unzip -o -q "$TMP/p1/$z.zip" -d "$TMP/u1" || return 1; done; }
export -f unzip3
C=$(best 3 prep1 unzip3)
V=$(best 3 prep1 "$EXTRACT" "$TMP/p1" "$TMP/d1")
diff -r "$TMP/b1/mainapp" "$TMP/d1/mainapp" && diff -r "$TMP/b1/bytes" "$TMP/d1/bytes" &&
  diff -r "$TMP/b1/mainappraw" "$TMP/d1/mainappraw" && cmp "$TMP/p1/mainapp.txt" "$TMP/d1/mainapp.txt"
VM=$(peak prep1 "$EXTRACT" "$TMP/p1" "$TMP/d1"); CM=$(peak prep1 unzip3)
row "extraction 100 MB / 2,000 files|$V|$C|$VM|$CM"

echo "== 2. update of 1,000 changed files of 20 KB"
randfiles "$TMP/b2/mainapp" 1000 20480
echo manifest > "$TMP/b2/mainapp/mainapp"  # a build folder has the pack's manifest bundle
"$PACK" publish "$TMP/b2" "$TMP/www" --platform android --env test --version 1 >/dev/null
randfiles "$TMP/old2/mainapp" 1000 20480  # the installed version: same names, other content
cp "$TMP/b2/mainapp/mainapp" "$TMP/old2/mainapp/mainapp"
"$PACK" list "$TMP/old2" --out "$TMP/old2.txt" >/dev/null
mv "$TMP/old2.txt" "$TMP/old2/mainapp.txt"
prep2() { rm -rf "$TMP/d2" "$TMP/c2"; cp -a "$TMP/old2" "$TMP/d2"; mkdir -p "$TMP/c2"; }
: > "$TMP/curl2.cfg"
for i in $(seq 0 999); do
  printf 'url = "%s/android/test/1/mainapp/f%d.bin"\noutput = "%s/c2/f%d.bin"\n' "$URL" "$i" "$TMP" "$i" >> "$TMP/curl2.cfg"
done
curl2() { curl -s --cacert "$CA" --parallel --parallel-max 10 -K "$TMP/curl2.cfg" && md5sum "$TMP"/c2/*.bin; }
update2() { "$HOST" update mainapp --data "$TMP/d2" --packaged "$TMP/pkg" --server "$URL" --ca-file "$CA" --clock virtual; }
export -f curl2 update2
C=$(best 3 prep2 curl2)
V=$(best 3 prep2 update2)
diff -r "$TMP/b2/mainapp" "$TMP/d2/mainapp"
samelist "$TMP/www/android/test/1/mainapp.txt" "$TMP/d2/mainapp.txt"
VM=$(peak prep2 update2); CM=$(peak prep2 curl2)
row "update 1,000 x 20 KB changed|$V|$C|$VM|$CM"

echo "== 3. update pass over 10,000 unchanged files of 4 KB"
# published as pack version 2 beside the files of step 2
mkdir -p "$TMP/pkg3"
echo '{"testLocalUrl": true, "wrapVersion": 2}' > "$TMP/pkg3/config.json"
randfiles "$TMP/b3/mainapp" 10000 4096
echo manifest > "$TMP/b3/mainapp/mainapp"
"$PACK" publish "$TMP/b3" "$TMP/www" --platform android --env test --version 2 >/dev/null
mkdir -p "$TMP/d3"
cp -a "$TMP/b3/mainapp" "$TMP/d3/"
cp "$TMP/www/android/test/2/mainapp.txt" "$TMP/d3/mainapp.txt"
awk -F'|' '{print $2 "  " $1}' "$TMP/d3/mainapp.txt" > "$TMP/d3.md5"
md5check() { (cd "$TMP/d3" && md5sum --quiet -c "$TMP/d3.md5"); }
update3() { "$HOST" update mainapp --data "$TMP/d3" --packaged "$TMP/pkg3" --server "$URL" --ca-file "$CA" --clock virtual; }
export -f md5check update3
[ "$(update3 2>/dev/null)" = "no update" ] || { echo "update over current files did not report 'no update'" >&2; exit 1; }
C=$(best 3 : md5check)
V=$(best 3 : update3)
VM=$(peak : update3); CM=$(peak : md5check)
row "update pass 10,000 x 4 KB unchanged|$V|$C|$VM|$CM"

echo "== 4. sub-app download and install, 200 MB (and 20 MB)"
randfiles "$TMP/s4/sub200" 200 1048576
randfiles "$TMP/s4/sub20" 20 1048576
for id in sub200 sub20; do "$PACK" subapp "$id" "$TMP/s4" "$TMP/www/android/test/1" >/dev/null; done
prep4() { rm -rf "$TMP/d4" "$TMP/c4"; mkdir -p "$TMP/d4" "$TMP/c4"; }
curl4() {
  curl -s --cacert "$CA" -o "$TMP/c4/$1.zip" "$URL/android/test/1/$1.zip" && unzip -o -q "$TMP/c4/$1.zip" -d "$TMP/c4"
}
subapp4() { "$HOST" subapp "$1" --data "$TMP/d4" --packaged "$TMP/pkg" --server "$URL" --ca-file "$CA" --clock virtual; }
export -f curl4 subapp4
C=$(best 3 prep4 curl4 sub200)
V=$(best 3 prep4 subapp4 sub200)
diff -r "$TMP/s4/sub200" "$TMP/d4/sub200"
samelist "$TMP/www/android/test/1/sub200.txt" "$TMP/d4/sub200.txt"
[ ! -e "$TMP/d4/sub200.zip" ]
M200=$(peak prep4 subapp4 sub200)
CM=$(peak prep4 curl4 sub200)
row "sub-app 200 MB|$V|$C|$M200|$CM"
C=$(best 3 prep4 curl4 sub20)
V=$(best 3 prep4 subapp4 sub20)
M20=$(peak prep4 subapp4 sub20)
diff -r "$TMP/s4/sub20" "$TMP/d4/sub20"
CM=$(peak prep4 curl4 sub20)
row "sub-app 20 MB|$V|$C|$M20|$CM"

echo
python3 - "$M200" "$M20" "${ROWS[@]}" <<'EOF'
import sys
m200, m20 = int(sys.argv[1]), int(sys.argv[2])
rows = [r.split("|") for r in sys.argv[3:]]
print(f"{'operation':38} {'vorn s':>8} {'base s':>8} {'ratio':>6} {'vorn KiB':>9} {'base KiB':>9}  goal <= 1.25x")
for name, v, b, vm, bm in rows:
    r = float(v) / float(b)
    print(f"{name:38} {float(v):8.3f} {float(b):8.3f} {r:6.2f} {int(vm):9} {int(bm):9}  {'met' if r <= 1.25 else 'MISSED'}")
grow = m200 - m20
ok = m200 < 64 * 1024 and grow < 8 * 1024
print(f"vorn-host subapp peak memory: 200 MB {m200} KiB, 20 MB {m20} KiB (difference {grow} KiB); "
      f"goal < 65536 KiB and independent of the archive size: {'met' if ok else 'MISSED'}")
EOF
