# The arm64 stage: the engine, crc16sum and their tests built by Debian's cross compiler
# (cmake/aarch64-linux-gnu.cmake) and run under qemu-user; the window needs Qt for arm64 and is
# left out, and so is crc16sum's MAVLink checking, which needs libpcap and expat for arm64.
# Needs the packages in BUILD_PACKAGES (common.sh).
# shellcheck shell=bash

test_arm64() {
    cmake -S "$ROOT" -B "$ROOT/build-arm64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCRC16_BUILD_BENCH=OFF -DCRC16_FUZZ=OFF -DCRC16_MAVLINK=OFF >/dev/null
    cmake --build "$ROOT/build-arm64"
    ctest --test-dir "$ROOT/build-arm64" --output-on-failure -j"$(nproc)"
}
