#!/usr/bin/env bash
# exported_symbols.sh HOST OBJECT...
# Checks what the program HOST exports to game modules: the public API, no
# internal namespace ("detail", "internal") and none of the engine's private
# types; and that every shell symbol each OBJECT (a module, the public-header
# check) needs is among those exports.
set -euo pipefail
host=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

nm -D --defined-only "$host" | awk '{print $NF}' | sort -u >"$tmp/exports"
c++filt <"$tmp/exports" >"$tmp/exports.txt"
status=0

if grep -E 'vorn::([A-Za-z0-9_]+::)*[A-Za-z0-9_]*([Dd]etail|[Ii]nternal)|vorn::(EngineCore|TaskState)\b' \
    "$tmp/exports.txt" >"$tmp/bad"; then
    echo "$host exports internal symbols:"
    sed 's/^/  /' "$tmp/bad"
    status=1
fi

for sym in 'vorn::Engine::Step()' 'vorn::Engine::Current()' 'vorn::Component::~Component()' \
    'typeinfo for vorn::Component' 'vorn::Log::Write(vorn::LogLevel, std::basic_string_view<char, std::char_traits<char> >)' \
    'vorn::Task::promise_type::SuspendOn(vorn::WaitKind)' 'vorn::Loom::RunAsync(std::function<void ()>)'; do
    if ! grep -qxF "$sym" "$tmp/exports.txt"; then
        echo "$host does not export the public $sym"
        status=1
    fi
done

for obj in "$@"; do
    nm -u "$obj" | awk '{print $NF}' | grep '4vorn' | sort -u >"$tmp/needed" || true
    comm -23 "$tmp/needed" "$tmp/exports" >"$tmp/missing"
    if [ -s "$tmp/missing" ]; then
        echo "$obj needs shell symbols that $host does not export:"
        c++filt <"$tmp/missing" | sed 's/^/  /'
        status=1
    fi
done

count=$(grep -c 'vorn::' "$tmp/exports.txt" || true)
echo "$host exports $count symbols naming vorn::"
exit $status
