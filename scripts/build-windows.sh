#!/usr/bin/env bash
# Cross-builds the Windows edition with Debian's mingw-w64: one static,
# 64-bit build-windows/progresija.exe that needs no DLL beyond Windows' own,
# with its icon, manifest and version information (packaging/windows/; the
# icon is drawn by a Python script). No time stamp goes into it, so the same
# sources give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix python3
ensure_cmake_version
cmake -S . -B build-windows -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  "-DCMAKE_EXE_LINKER_FLAGS=-static -s -Wl,--no-insert-timestamp" -DPROGRESIJA_TESTS=OFF >/dev/null
cmake --build build-windows --target progresija
echo "built build-windows/progresija.exe"
