#!/usr/bin/env bash
# When core dumps cannot be switched off, the program says so on stderr and
# runs on.
set -euo pipefail
program=$1
preload=$2
err=$(mktemp)
QT_QPA_PLATFORM=offscreen LD_PRELOAD=$preload "$program" 2>"$err" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$err"' EXIT
for _ in $(seq 300); do
    if grep -q "could not switch core dumps off" "$err"; then
        kill -0 $pid || { echo "FAIL: the program ended after the warning"; exit 1; }
        echo "warned: $(cat "$err")"
        exit 0
    fi
    kill -0 $pid 2>/dev/null || { echo "FAIL: the program ended without the warning"; cat "$err"; exit 1; }
    sleep 0.1
done
echo "FAIL: no warning within 30 s"
cat "$err"
exit 1
