#!/usr/bin/env bash
# Installs the build into a temporary prefix right after building only the
# program, as README's steps do (scripts/run, then cmake --install), and
# checks that it holds every file a desktop expects, with the icon sizes
# they claim. Needs nothing beyond the build's own tools.
# Usage: check_install.sh BUILD APP_ID ICON_SIZES
set -euo pipefail
build=$1
app_id=$2
# The build's own list of icon sizes, as CMake writes a list: 16;24;…
IFS=';' read -ra sizes <<< "${3:-}"

fail() { echo "FAIL: $*"; exit 1; }
[ ${#sizes[@]} -gt 0 ] || fail "no icon sizes given"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# What the install takes besides the program is generated: it must be made
# whenever the program is.
rm -f "$build"/data/*.gz
cmake --build "$build" --target password-typing-trainer >/dev/null
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
expected=(
    usr/bin/password-typing-trainer
    "usr/share/applications/$app_id.desktop"
    "usr/share/metainfo/$app_id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    usr/share/man/man1/password-typing-trainer.1.gz
    usr/share/doc/password-typing-trainer/copyright
    usr/share/doc/password-typing-trainer/changelog.gz
)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$tmp/$file" ] || fail "not installed: $file"
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for size in "${sizes[@]}"; do
    icon="$tmp/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    actual=$(png_size "$icon")
    [ "$actual" = "${size}x${size}" ] || fail "icon in ${size}x${size} is $actual"
done

echo "== no search path in the installed program"
"$(dirname "$0")/check_runpath.sh" "$tmp/usr/bin/password-typing-trainer"

echo "== man"
zcat "$tmp/usr/share/man/man1/password-typing-trainer.1.gz" | grep -q '^\.SH NAME' || fail "the manual page has no NAME"
echo "install: passed"
