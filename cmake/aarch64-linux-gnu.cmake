# Cross build for 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu), in Debian's own
# multiarch manner: no separate system root; target libraries are those installed for arm64
# (/usr/lib/aarch64-linux-gnu), and architecture-independent packages (headers only) are shared.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Where qemu-user is installed, the tests run under it (ctest runs each through the emulator).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config)

# The Debian architecture of the packages that cpack writes.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)

# The programs run under qemu-user with the dynamic loader and C library installed for arm64: the
# multiarch ones (libc6:arm64, which the arm64 libraries of mavcheck bring) where they are, else
# the cross compiler's under /usr/aarch64-linux-gnu. Never a mix of the two: a loader of one
# release with the C library of another hangs at the first thread. qemu's "max" CPU has every
# extension that qemu emulates, PMULL among them, so the tests expect the engine chosen there to
# be pmull.
find_program(CRC16_QEMU_AARCH64 qemu-aarch64)
if(CRC16_QEMU_AARCH64)
    if(EXISTS /lib/ld-linux-aarch64.so.1)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CRC16_QEMU_AARCH64} -cpu max)
    else()
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CRC16_QEMU_AARCH64} -cpu max -L /usr/aarch64-linux-gnu)
    endif()
    set(CRC16_EXPECTED_ENGINE pmull)
endif()
