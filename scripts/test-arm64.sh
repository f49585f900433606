#!/usr/bin/env bash
# The in-process tests cross-built for 64-bit ARM Linux and run under
# qemu-user, as the Windows suite runs under wine. long double is IEEE quad
# there (113-bit significand), a third kind beside x87's 64-bit one on
# x86-64 and Windows, so the digits the arithmetic writes are proven on it
# too.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_foreign_architecture arm64
ensure_packages cmake ninja-build g++-aarch64-linux-gnu qemu-user libncurses-dev:arm64 libgtest-dev:arm64 ncurses-term
ensure_cmake_version

# Tests that start the program itself, by exec or from a shell script:
# qemu-user runs one arm64 program and does not follow it into another
# without the kernel's binfmt_misc set up for it, so these need a native
# arm64 machine.
needs_native_arm64='^(ProgramOnPty\.|command_line$)'

# Linked statically, libtinfo too: under qemu-user 7.2 a dynamically linked
# arm64 program hangs as it starts its first thread, and several tests
# start threads.
echo "== the in-process tests for arm64"
cmake -S . -B build-arm64-tests -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DTINFO_LIBRARY=/usr/lib/aarch64-linux-gnu/libtinfo.a -DPROGRESIJA_E2E=OFF >/dev/null
cmake --build build-arm64-tests
echo "== under qemu-aarch64 (left out, as they need a native machine: $needs_native_arm64)"
ctest --test-dir build-arm64-tests --output-on-failure -j "$(nproc)" -E "$needs_native_arm64"
echo "test-arm64: all passed"
