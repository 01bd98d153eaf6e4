#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# then checks that both hold every file a desktop expects, with the icon
# sizes they claim, and that the validators accept them.
# Usage: check_install.sh BUILD APP_ID ICON_SIZES
set -euo pipefail
build=$1
app_id=$2
# The build's own list of icon sizes, as CMake writes a list: 16;24;…
IFS=';' read -ra sizes <<< "${3:-}"

fail() { echo "FAIL: $*"; exit 1; }
[ ${#sizes[@]} -gt 0 ] || fail "no icon sizes given"
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need lintian lintian
need dpkg-shlibdeps dpkg-dev
need cpack cmake

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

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

echo "== desktop-file-validate"
desktop-file-validate "$tmp/usr/share/applications/$app_id.desktop"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$tmp/usr/share/metainfo/$app_id.metainfo.xml"
echo "== man"
zcat "$tmp/usr/share/man/man1/password-typing-trainer.1.gz" | grep -q '^\.SH NAME' || fail "the manual page has no NAME"

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$tmp/package" >/dev/null)
deb=$(ls "$tmp"/package/password-typing-trainer_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = password-typing-trainer ] || fail "wrong package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-liberation2; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib"
done
# Native on a Wayland desktop, not through Xwayland.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
[[ "$recommends" == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland"

in_package=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
installed=$(cd "$tmp" && find usr -type f | sort)
[ "$in_package" = "$installed" ] || fail "package and install differ:
$(diff <(echo "$in_package") <(echo "$installed"))"

echo "== lintian"
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
echo "$report"
[ "$status" -eq 0 ] || fail "lintian reports errors"
echo "install and package: passed"
