# Cross-building for 32-bit ARM Linux (armhf: ARMv7, hard float) with
# Debian's g++-arm-linux-gnueabihf. The target's libraries come from
# Debian's multiarch packages (libncurses-dev:armhf, libgtest-dev:armhf) in
# /usr/lib/arm-linux-gnueabihf. Programs and tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)
