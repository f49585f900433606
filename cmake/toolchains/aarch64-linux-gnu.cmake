# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu.
# The target's libraries (libtinfo, GoogleTest) come from Debian's multiarch
# packages (libncurses-dev:arm64, libgtest-dev:arm64) in
# /usr/lib/aarch64-linux-gnu, which CMake searches for this library
# architecture. Programs and tests run under qemu-user, which takes the
# loader and the C library of a dynamically linked program from the cross
# compiler's tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
