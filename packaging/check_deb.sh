#!/bin/sh
# Builds the three Debian packages from a build tree and checks them as a distribution would:
# lintian reports no error and no warning, each package holds what it must, crc16sum depends on
# the C library alone and names the C++ run time it carries, mavcheck on libpcap, expat and nettle and
# neither Qt nor fonts, crc16calc on the Qt runtime and the fonts it draws with; the man pages carry the release date and render in the C locale; a plain
# cmake --install holds no file meant for Debian's tools only; and a second checkout of the
# source, built later at another path, gives bit-identical packages.
#   check_deb.sh BUILD_DIR DEB_VERSION APP_ID ARCHITECTURE SOURCE_DIR RELEASE_DATE
set -eu
build=$1 version=$2 app_id=$3 arch=$4
src=$5 release_date=$6
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
cli=$out/crc16sum_${version}_${arch}.deb
mav=$out/mavcheck_${version}_${arch}.deb
gui=$out/crc16calc_${version}_${arch}.deb
[ -f "$cli" ] && [ -f "$mav" ] && [ -f "$gui" ] || { echo "expected three packages, found:"; ls "$out"; exit 1; }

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
holds "$mav" usr/bin/mavcheck usr/share/man/man1/mavcheck.1.gz \
    usr/share/doc/mavcheck/copyright usr/share/doc/mavcheck/changelog.Debian.gz
holds "$gui" usr/bin/crc16calc usr/share/man/man1/crc16calc.1.gz \
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    usr/share/icons/hicolor/16x16/apps/crc16calc.png usr/share/icons/hicolor/256x256/apps/crc16calc.png \
    usr/share/icons/hicolor/scalable/apps/crc16calc.svg \
    usr/share/doc/crc16calc/copyright usr/share/doc/crc16calc/changelog.Debian.gz
dpkg-deb -c "$cli" | grep -e 'crc16calc' -e mavcheck | grep -qv 'doc/crc16sum' && fail "crc16sum holds files of the other programs"
dpkg-deb -c "$mav" | grep -e 'crc16calc' -e crc16sum | grep -qv 'doc/mavcheck' && fail "mavcheck holds files of the other programs"

cli_depends=$(dpkg-deb --field "$cli" Depends)
mav_depends=$(dpkg-deb --field "$mav" Depends)
gui_depends=$(dpkg-deb --field "$gui" Depends)
echo "crc16sum depends on: $cli_depends"
echo "mavcheck depends on: $mav_depends"
echo "crc16calc depends on: $gui_depends"
# One dependency, the C library: "libc6 (>= VERSION)".
echo "$cli_depends" | grep -Eqx 'libc6 \(>= [^)]+\)' || fail "crc16sum must depend on the C library alone"
echo "$mav_depends" | grep -qi -e qt -e fonts- && fail "mavcheck must depend on neither Qt nor fonts"
echo "$mav_depends" | grep -q libpcap0.8 || fail "mavcheck must depend on libpcap, which reads pcap files"
echo "$mav_depends" | grep -q libexpat1 || fail "mavcheck must depend on expat, which reads MAVLink XML"
echo "$mav_depends" | grep -q libnettle8 || fail "mavcheck must depend on nettle, whose SHA-256 checks signatures"
echo "$gui_depends" | grep -q libqt6widgets6 || fail "crc16calc must depend on the Qt 6 widgets runtime"
echo "$gui_depends" | grep -q fonts-arphic-uming || fail "crc16calc must depend on its Chinese font"
echo "$gui_depends" | grep -q fonts-liberation || fail "crc16calc must depend on its Latin font"
echo "$gui_depends" | grep -q qt6-translations-l10n || fail "crc16calc must depend on Qt's translations"
for deb in "$cli" "$mav" "$gui"; do
    [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version is not $version"
done

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }  # a value of the build tree's cache

# crc16sum links libstdc++ statically: its package names the GCC source package of the installed
# libstdc++ development package that goes with the compiler.
static_built_using=$(dpkg-deb --field "$cli" Static-Built-Using)
echo "crc16sum is statically built using: $static_built_using"
compiler=$(cache CMAKE_CXX_COMPILER)
if "$compiler" --version | grep -q 'Free Software Foundation'; then
    libstdcxx_dev=libstdc++-$("$compiler" -dumpversion | cut -d. -f1)-dev
    expected=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$libstdcxx_dev")
    [ "$static_built_using" = "$expected" ] || fail "crc16sum: Static-Built-Using is not '$expected'"
else
    echo "$static_built_using" | grep -Eq '^gcc-[0-9]+ \(= [^)]+\)$' || fail "crc16sum: no Static-Built-Using: gcc-N (= VERSION)"
fi

for deb in "$cli" "$mav" "$gui"; do
    root=$out/root-$(dpkg-deb --field "$deb" Package)
    dpkg-deb -x "$deb" "$root"
    # No web address the project does not have.
    [ -z "$(dpkg-deb --field "$deb" Homepage)" ] || fail "$(basename "$deb") has a Homepage field"
    if grep -rlE 'https?://[^ "<>]*\.invalid' "$root"; then fail "$(basename "$deb") names an invented web address"; fi
    # Stripped as Debian strips: no .comment section of compiler version strings.
    for program in "$root"/usr/bin/*; do
        if readelf -S --wide "$program" | grep -q ' \.comment '; then fail "$program keeps its .comment section"; fi
    done
done
for page in "$out"/root-*/usr/share/man/man1/*.1.gz; do
    zcat "$page" | head -n 1 | grep -qF "\"$release_date\"" || fail "$(basename "$page") is not dated $release_date"
    # What man shows on a terminal without UTF-8: no troff warning, no character dropped.
    LC_ALL=C MANWIDTH=80 man --warnings -l "$page" > "$out/page.txt" 2> "$out/warnings.txt"
    [ ! -s "$out/warnings.txt" ] || fail "man $(basename "$page") in the C locale: $(cat "$out/warnings.txt")"
    if LC_ALL=C grep -q '[^ -~]' "$out/page.txt"; then fail "man $(basename "$page") in the C locale shows bytes it cannot"; fi
done
# The window's Chinese labels, in words where the terminal cannot show them, as they are where it can.
gui_page=$out/root-crc16calc/usr/share/man/man1/crc16calc.1.gz
LC_ALL=C MANWIDTH=200 man -l "$gui_page" | grep -q 'button CRC16 (followed by two Chinese characters, "check calculation")' ||
    fail "man crc16calc in the C locale does not name the button's label in words"
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$gui_page" | grep -q 'button CRC16 驗 算 shows' ||
    fail "man crc16calc in a UTF-8 locale does not show the button's label"

# A plain install (to /usr/local, say) has the programs, pages and icons, not the files that
# only Debian's tools read (changelog.Debian.gz, lintian overrides).
DESTDIR=$out/plain cmake --install "$build" --prefix /usr/local > /dev/null
[ -f "$out/plain/usr/local/share/icons/hicolor/scalable/apps/crc16calc.svg" ] || fail "cmake --install: no SVG icon"
debian_only=$(cd "$out/plain" && find . -name 'changelog.Debian*' -o -path '*/lintian/*' -type f)
[ -z "$debian_only" ] || fail "cmake --install installs files meant for Debian's tools only: $debian_only"

# Static-Built-Using is checked above; lintian before Debian 13's does not know the field yet.
lintian_options=
grep -qx 'Static-Built-Using' /usr/share/lintian/data/fields/binary-fields || lintian_options='--suppress-tags unknown-field'
# shellcheck disable=SC2086
lintian --fail-on error,warning --tag-display-limit 0 $lintian_options "$cli" "$mav" "$gui"

# Reproducible: a second checkout of the same source (the files as they stand, with the same
# last commit), at another path and built now with the build tree's compiler and flags, gives
# the same bytes; cpack takes the packages' times from the last commit.
if git -C "$src" rev-parse --git-dir > /dev/null 2>&1; then
    again=$out/again
    git clone -q --no-checkout "$src" "$again"
    git -C "$src" ls-files -z --cached --others --exclude-standard |
        tar -C "$src" --null -T - --ignore-failed-read -cf - 2> /dev/null | tar -C "$again" -xf -
    cmake -S "$again" -B "$again/build" -G "$(cache CMAKE_GENERATOR)" -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" \
        -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(cache CMAKE_EXE_LINKER_FLAGS)" > /dev/null
    cmake --build "$again/build" > /dev/null
    cpack --config "$again/build/CPackConfig.cmake" -G DEB -B "$again/packages" > /dev/null
    for deb in "$cli" "$mav" "$gui"; do
        cmp "$deb" "$again/packages/$(basename "$deb")" || fail "$(basename "$deb") differs when built again from another checkout"
    done
    echo "built again from another checkout: bit-identical packages"
else
    echo "not a git checkout: the second build for reproducibility is left out"
fi
echo "the three packages built, hold what they must and pass lintian"
