#!/usr/bin/env bash
# Builds the Debian package of the build, then checks that it holds just
# what the install lays out, depends on what the program needs, and that
# the validators accept the launcher, the metadata and the package.
# Usage: check_package.sh BUILD APP_ID
set -euo pipefail
build=$1
app_id=$2

fail() { echo "FAIL: $*"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null

echo "== desktop-file-validate"
desktop-file-validate "$tmp/usr/share/applications/$app_id.desktop"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$tmp/usr/share/metainfo/$app_id.metainfo.xml"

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
echo "package: passed"
