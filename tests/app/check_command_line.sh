#!/usr/bin/env bash
# The real program on its command line: help and the version with no display
# at all, an unknown option after Qt has taken its own; never a window (one
# would keep the program running into the timeout).
set -uo pipefail
program=$1
version=$2
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0

run() { # expected-status environment... -- arguments...
    local expected=$1 status
    shift
    local environment=()
    while [ "$1" != -- ]; do environment+=("$1"); shift; done
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${environment[@]}" timeout 30 "$program" "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $* ended with $status, not $expected"; cat "$err"; failed=1
    fi
}
expect() { # file text
    grep -qF -- "$2" "$1" || { echo "FAIL: no '$2' in $(basename "$1"):"; cat "$1"; failed=1; }
}
expect_empty() {
    [ ! -s "$1" ] || { echo "FAIL: unexpected output:"; cat "$1"; failed=1; }
}

run 0 LANG=ru_RU.UTF-8 -- --help
expect "$out" "Использование: password-typing-trainer [параметры]"
expect "$out" "--version"
expect_empty "$err"

run 0 LANG=C.UTF-8 -- -h
expect "$out" "Usage: password-typing-trainer [options]"
expect_empty "$err"

run 0 LANG=C.UTF-8 -- --version
[ "$(cat "$out")" = "password-typing-trainer $version" ] || { echo "FAIL: --version said '$(cat "$out")'"; failed=1; }

run 2 LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen -- -style Fusion --bogus
expect "$err" "password-typing-trainer: unknown option '--bogus'"
expect "$err" "Usage: password-typing-trainer [options]"
expect_empty "$out"

run 2 LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=offscreen -- notes.txt
expect "$err" "лишний аргумент «notes.txt»"
expect_empty "$out"

[ "$failed" -eq 0 ] && echo "command line: passed"
exit "$failed"
