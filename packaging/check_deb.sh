#!/bin/sh
# Builds both Debian packages from a build tree and checks them as a distribution would: lintian
# reports no error and no warning, each package holds what it must, crc16sum depends on neither
# Qt nor fonts but on libpcap and expat, and crc16calc depends on the Qt runtime and the fonts it
# draws with.
#   check_deb.sh BUILD_DIR DEB_VERSION APP_ID ARCHITECTURE
set -eu
build=$1 version=$2 app_id=$3 arch=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
cli=$out/crc16sum_${version}_${arch}.deb
gui=$out/crc16calc_${version}_${arch}.deb
[ -f "$cli" ] && [ -f "$gui" ] || { echo "expected two packages, found:"; ls "$out"; exit 1; }

fail() { echo "$*"; exit 1; }

holds() {  # PACKAGE PATH...
    deb=$1; shift
    contents=$(dpkg-deb -c "$deb")
    for path in "$@"; do
        echo "$contents" | grep -q -- " \./$path\$" || fail "missing from $(basename "$deb"): $path"
    done
}
holds "$cli" usr/bin/crc16sum usr/share/man/man1/crc16sum.1.gz \
    usr/share/doc/crc16sum/copyright usr/share/doc/crc16sum/changelog.Debian.gz
holds "$gui" usr/bin/crc16calc usr/share/man/man1/crc16calc.1.gz \
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    usr/share/icons/hicolor/16x16/apps/crc16calc.png usr/share/icons/hicolor/256x256/apps/crc16calc.png \
    usr/share/doc/crc16calc/copyright usr/share/doc/crc16calc/changelog.Debian.gz
dpkg-deb -c "$cli" | grep -e 'crc16calc' | grep -qv 'doc/crc16sum' && fail "crc16sum holds files of the window"

cli_depends=$(dpkg-deb --field "$cli" Depends)
gui_depends=$(dpkg-deb --field "$gui" Depends)
echo "crc16sum depends on: $cli_depends"
echo "crc16calc depends on: $gui_depends"
echo "$cli_depends" | grep -qi -e qt -e fonts- && fail "crc16sum must depend on neither Qt nor fonts"
echo "$cli_depends" | grep -q libpcap0.8 || fail "crc16sum must depend on libpcap, which reads pcap files"
echo "$cli_depends" | grep -q libexpat1 || fail "crc16sum must depend on expat, which reads MAVLink XML"
echo "$gui_depends" | grep -q libqt6widgets6 || fail "crc16calc must depend on the Qt 6 widgets runtime"
echo "$gui_depends" | grep -q fonts-arphic-uming || fail "crc16calc must depend on its Chinese font"
echo "$gui_depends" | grep -q fonts-liberation2 || fail "crc16calc must depend on its Latin font"
echo "$gui_depends" | grep -q qt6-translations-l10n || fail "crc16calc must depend on Qt's translations"
for deb in "$cli" "$gui"; do
    [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version is not $version"
done

lintian --fail-on error,warning --tag-display-limit 0 "$cli" "$gui"
echo "both packages built, hold what they must and pass lintian"
