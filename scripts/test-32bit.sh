#!/usr/bin/env bash
# The in-process tests cross-built for a 32-bit machine, whose compiler has
# no 128-bit integer, so the arithmetic runs on its type of two 64-bit
# halves: armhf (32-bit ARM, run under qemu-arm; long double is double
# there) or i386 (run natively, with the x87 long double the differential
# tests compare against). Both are linked statically, libtinfo too.
# `portable` builds the same tests for this machine with that type picked
# in place of the compiler's own (PROGRESIJA_PORTABLE_U128), and runs them,
# the program on a pty too.
#
# Usage: bash scripts/test-32bit.sh armhf|i386|portable
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh

arch=${1:-}
case "$arch" in
  armhf) triplet=arm-linux-gnueabihf toolchain=cmake/toolchains/arm-linux-gnueabihf.cmake
         compiler=g++-arm-linux-gnueabihf runner=qemu-user ;;
  i386) triplet=i386-linux-gnu toolchain=cmake/toolchains/i686-linux-gnu.cmake
        compiler=g++-i686-linux-gnu runner=cmake ;;
  portable) ;;
  *) echo "Usage: bash scripts/test-32bit.sh armhf|i386|portable" >&2; exit 2 ;;
esac

if [ "$arch" = portable ]; then
  ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux
  ensure_cmake_version
  echo "== the tests with the 128-bit integer of two halves, on this machine"
  cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_PORTABLE_U128=ON -DPROGRESIJA_E2E=OFF >/dev/null
  cmake --build build-portable
  ctest --test-dir build-portable --output-on-failure -j "$(nproc)"
  echo "test-32bit: portable: all passed"
  exit 0
fi
ensure_foreign_architecture "$arch"
ensure_packages cmake ninja-build "$compiler" "$runner" "libncurses-dev:$arch" "libgtest-dev:$arch"
ensure_cmake_version

# Tests that start the program itself, by exec or from a shell script: under
# qemu-user an exec of another ARM program needs binfmt_misc, and the i386
# build is of the tests alone (PROGRESIJA_E2E=OFF), as the arm64 one.
needs_native='^(ProgramOnPty\.|command_line$)'

build=build-$arch-tests
echo "== the in-process tests for $arch"
cmake -S . -B "$build" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DTINFO_LIBRARY="/usr/lib/$triplet/libtinfo.a" -DPROGRESIJA_E2E=OFF >/dev/null
cmake --build "$build"
echo "== run (left out, as they start the program itself: $needs_native)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E "$needs_native"
echo "test-32bit: $arch: all passed"
