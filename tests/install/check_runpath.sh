#!/usr/bin/env bash
# No executable of ours searches the current directory for its libraries:
# an empty RUNPATH or RPATH entry means just that. The Qt libraries are the
# system's, so none needs a search path at all.
set -euo pipefail
failed=0
for file in "$@"; do
    paths=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    if [ -n "$paths" ]; then
        echo "FAIL: $(basename "$file") searches [$paths]"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "no search path in $# executables"
exit "$failed"
