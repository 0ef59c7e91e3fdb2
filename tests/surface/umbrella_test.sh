#!/usr/bin/env bash
# umbrella_test.sh INCLUDE_DIR: "vorn/vorn.h" includes every public header.
set -euo pipefail
cd "$1"
status=0
while IFS= read -r h; do
    grep -qxF "#include \"$h\"" vorn/vorn.h || { echo "vorn/vorn.h does not include $h"; status=1; }
done < <(find vorn -name '*.h' ! -path vorn/vorn.h | sort)
exit $status
