# Shared by the scripts: where the tree is, and installing Debian packages that are missing.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ROOT

# What building and testing everything needs.
BUILD_PACKAGES=(
    cmake ninja-build g++ pkgconf
    clang libclang-rt-14-dev          # sanitizer and libFuzzer builds
    libgtest-dev libbenchmark-dev
    libpcap-dev libexpat1-dev         # crc16sum --mavlink: pcap and pcapng files, MAVLink XML
    qt6-base-dev libgl-dev libvulkan-dev qt6-translations-l10n
    libboost-dev libcrcutil-dev libisal-dev   # the alternatives the benchmarks compare against
    fonts-arphic-uming fonts-dejavu-core fonts-liberation2
    desktop-file-utils appstream
    xvfb xauth dpkg-dev file lintian   # the packages' test: cpack's shlibdeps needs file
    xxd                                # hex dumps that the command-line tests pipe in
    g++-aarch64-linux-gnu qemu-user googletest   # the arm64 build, its tests under emulation
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that are not installed yet; quiet and quick when all are.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures and builds the main build directory (release, with the benchmarks).
build_main() {
    cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCRC16_BUILD_BENCH=ON >/dev/null
    cmake --build "$ROOT/build" "$@"
}

# Configures and builds the clang build with AddressSanitizer, UndefinedBehaviorSanitizer and
# the libFuzzer targets.
build_sanitized() {
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCRC16_SANITIZE=ON -DCRC16_FUZZ=ON -DCRC16_BUILD_GUI=ON -DCRC16_BUILD_CLI=ON -DCRC16_BUILD_BENCH=OFF >/dev/null
    cmake --build "$ROOT/build-san" "$@"
}

# The arm64 stage of scripts/test.
source "$ROOT/scripts/lib/cross.sh"
