#!/usr/bin/env bash
# No executable of ours searches the current directory for its libraries:
# an empty RUNPATH or RPATH entry means just that. The Qt libraries are the
# system's, so none needs a search path at all. Arguments: files, or folders
# whose ELF files are all read (CMake's own probes in CMakeFiles/ aside).
set -euo pipefail
files=()
for argument in "$@"; do
    if [ -d "$argument" ]; then
        while IFS= read -r file; do
            [ "$(head -c4 "$file" | tr -d '\0')" = $'\x7fELF' ] && files+=("$file")
        done < <(find "$argument" -type f -perm -u+x -not -path "*/CMakeFiles/*")
    else
        files+=("$argument")
    fi
done
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no executable found in $*"; exit 1; }
failed=0
for file in "${files[@]}"; do
    paths=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
    if [ -n "$paths" ]; then
        echo "FAIL: $file searches [$paths]"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "no search path in ${#files[@]} executables"
exit "$failed"
