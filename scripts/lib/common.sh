# Shared by the scripts: where the tree is, and installing Debian packages that are missing.
# Debian 12 (bookworm) and 13 (trixie) both have every package named here.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ROOT

# Qt and the tests want a UTF-8 locale; under C or POSIX, C.UTF-8 (always there) stands in.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi

# What building and running the window needs (scripts/run).
RUN_PACKAGES=(
    cmake
    ninja-build
    g++
    qt6-base-dev
    libgl-dev                 # Qt 6's CMake files look for OpenGL and Vulkan headers
    libvulkan-dev
    qt6-translations-l10n     # Qt's own texts in Traditional Chinese
    fonts-arphic-uming        # the fonts the window draws with
    fonts-dejavu-core
    fonts-liberation2
)

# What building and testing everything needs (scripts/test), beyond the above.
TEST_PACKAGES=(
    pkgconf
    clang                     # sanitizer and libFuzzer builds; libclang-rt-dev matches clang's version
    libclang-rt-dev
    llvm                      # llvm-symbolizer: sanitizer reports name functions and lines
    libgtest-dev
    libbenchmark-dev
    libpcap-dev               # mavcheck: pcap and pcapng files, MAVLink XML
    libexpat1-dev
    nettle-dev                # mavcheck: SHA-256 for MAVLink 2 signatures
    libboost-dev              # the alternatives the benchmarks compare against
    libcrcutil-dev
    libisal-dev
    desktop-file-utils
    appstream
    xvfb                      # the window's tests under a real X server
    xauth
    dpkg-dev                  # the packages' test: cpack's shlibdeps needs file
    file
    lintian
    man-db                    # the packages' man pages, rendered as man shows them
    git                       # the packages' reproducibility: a second checkout
    xxd                       # hex dumps that the command-line tests pipe in
    bsdextrautils             # hexdump: dumps with an address column, which crc16sum -x refuses
    qt6-base-private-dev      # the window's tests switch Qt's accessibility on without a screen reader
    at-spi2-core              # the window's test over the accessibility bus (with xvfb and xauth)
    dbus-daemon
    python3-pyatspi
    g++-aarch64-linux-gnu     # the arm64 build, its tests under emulation
    qemu-user
    googletest                # GoogleTest's source, built for arm64
)

# The arm64 build's libraries for the target, from Debian's multiarch archive (scripts/test adds
# the arm64 architecture to dpkg for them): mavcheck's expat, libpcap and nettle, and with them
# the arm64 C library and loader that the tests run under qemu-user; the C++ run time beside
# them, which the tests load.
ARM64_PACKAGES=(
    libexpat1-dev:arm64
    libpcap-dev:arm64
    nettle-dev:arm64
    libstdc++6:arm64
)

# Runs a command as root: directly when root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that are not installed yet; quiet and quick when all are.
# A package named PACKAGE:ARCH is of another architecture, which dpkg is told of first.
# apt's own lines go to build/apt-get.log, which is named if apt fails.
ensure_packages() {
    local missing=() foreign=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
            case $pkg in
                *:*) dpkg --print-foreign-architectures | grep -qx "${pkg#*:}" || foreign+=("${pkg#*:}") ;;
            esac
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "All $# packages are installed."
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "$(basename "$0"): installing the ${#missing[@]} missing packages needs root: run this as root, or install sudo" >&2
            exit 1
        fi
        sudo -v  # asks for the password here, not in the middle of apt's lines
    fi
    echo "Installing ${#missing[@]} packages and what they depend on (minutes on a new machine; apt's lines go to build/apt-get.log): ${missing[*]}"
    local log=$ROOT/build/apt-get.log arch
    mkdir -p "$ROOT/build"
    for arch in $(printf '%s\n' "${foreign[@]}" | sort -u); do
        echo "Adding the $arch architecture to dpkg, for the cross build's libraries"
        as_root dpkg --add-architecture "$arch"
    done
    if ! { as_root apt-get update -q && as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        tail -n 5 "$log" >&2
        echo "$(basename "$0"): installing packages failed; apt's output is in $log" >&2
        exit 1
    fi
}

# Prints a stage's heading and keeps it in STAGE.
STAGE=
stage() {
    STAGE=$*
    printf '\n== %s\n' "$STAGE"
}

# Configures build/ (release) for everything: the window, crc16sum, the tests, the benchmarks.
configure_main() {
    cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCRC16_BUILD_GUI=ON -DCRC16_BUILD_CLI=ON -DBUILD_TESTING=ON -DCRC16_BUILD_BENCH=ON >/dev/null
}

# Configures build-san/: clang with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# libFuzzer targets.
configure_sanitized() {
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCRC16_SANITIZE=ON -DCRC16_FUZZ=ON -DCRC16_BUILD_GUI=ON -DCRC16_BUILD_CLI=ON -DCRC16_BUILD_BENCH=OFF >/dev/null
}

# Configures build-arm64/: the engine, crc16sum, mavcheck and their tests built by Debian's cross
# compiler (cmake/aarch64-linux-gnu.cmake), whose tests run under qemu-user; the window needs Qt
# for arm64 and is left out.
configure_arm64() {
    cmake -S "$ROOT" -B "$ROOT/build-arm64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCRC16_BUILD_BENCH=OFF -DCRC16_FUZZ=OFF >/dev/null
}
