#!/bin/sh
# Builds the Debian package from a build tree and checks that it holds what an install needs.
set -eu
build=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
dpkg-deb --field "$deb" Package Version
contents=$(dpkg-deb -c "$deb")
for path in "$@"; do
    echo "$contents" | grep -q -- "\./$path\$" || { echo "missing from the package: $path"; exit 1; }
done
echo "package holds all ${#} expected files"
