#!/usr/bin/env bash
# package_test.sh BUILD_DIR FIXTURE_DIR CXX_COMPILER [CXX_FLAGS [EXE_LINKER_FLAGS]]
# What a game team does with the installed shell: install the package into a
# fresh prefix, build the module project FIXTURE_DIR in a folder outside this
# repository against it (find_package(vorn), vorn_add_game_module, and a small
# host on vorn::shell), sign the module with the installed vorn-pack, make a
# packaged folder and run the launch with the installed vorn-host up to the
# module's main page.
set -euo pipefail
build=$1 fixture=$2 cxx=$3 cxxflags=${4:-} ldflags=${5:-}  # the flags of the shell's build (sanitizers)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
step() { echo "== $*"; }

step "install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/vorn-host bin/vorn-pack lib/libvorn.a lib/cmake/vorn/vornConfig.cmake include/vorn/vorn.h; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
if [ -e "$prefix/include/platform" ] || find "$prefix/include" -name 'engine_core.h' | grep -q .; then
    echo "private headers were installed"
    exit 1
fi

step "build the module outside the tree"
cp -r "$fixture" "$work/game"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$work/game" -B "$work/game/build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$work/game/build" || exit 1
module=$work/game/build/GameLogic.so

step "a host of one's own loads it"
"$work/game/build/outside-host" "$module"

step "sign and pack"
pack=$prefix/bin/vorn-pack
src=$work/src
mkdir -p "$src/bytes"
cp "$work/game/config.json" "$src/config.json"
"$pack" bundle "$work/game/bundles" "$src/mainapp"
cp "$module" "$src/bytes/GameLogic.dll.bytes"
"$pack" keygen "$work/private.pem" "$work/public.pem"
"$pack" sign "$src/bytes/GameLogic.dll.bytes" --key "$work/private.pem"
"$pack" abi "$src/bytes"
# shell_settings.json: the public key as a path relative to the packaged folder.
cp "$work/public.pem" "$src/module_public.pem"
printf '{"studio": "outside", "servers": ["https://127.0.0.1:9/"], "module_public_key": "module_public.pem"}\n' \
    >"$src/shell_settings.json"
"$pack" packaged "$src" "$work/packaged"
cp "$work/public.pem" "$work/packaged/module_public.pem"

step "run"
status=0
"$prefix/bin/vorn-host" run --packaged "$work/packaged" --clock virtual --offline --data "$work/data" \
    --log "$work/run.log" --max-seconds 60 >"$work/run.out" 2>&1 || status=$?
cat "$work/run.out"
fail() {
    echo "FAILED: $*"
    grep -E 'error|LoadDll|OutsideGame' "$work/run.log" | sed 's/^/  /' | tail -20
    exit 1
}
[ "$status" -eq 0 ] || fail "vorn-host run exited with $status"
grep -q 'reached MainApp_MainPage' "$work/run.out" || fail "the main page was not reached"
for line in '[LoadDll] game code module loaded' '[OutsideGame] main page built by the module' '[OutsideGame] score 42'; do
    grep -qF "$line" "$work/run.log" || fail "no log line '$line'"
done
echo "the module built outside the tree ran in the installed vorn-host"
