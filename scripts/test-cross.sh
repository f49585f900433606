#!/usr/bin/env bash
# Builds the arithmetic and number tests for Windows (mingw-w64) and for
# WebAssembly (emscripten) and runs them there, under wine and node: the
# same digits on every platform, whatever its long double is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prerequisites.sh
ensure_packages cmake ninja-build libgtest-dev g++-mingw-w64-x86-64-posix emscripten nodejs wine wine64
ensure_cmake_version

echo "== WebAssembly, under node"
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S tests/cross -B build-cross-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS=-fexceptions -DCMAKE_EXE_LINKER_FLAGS=-fexceptions >/dev/null
cmake --build build-cross-web --target cross_numbers_test >/dev/null
node --no-experimental-fetch build-cross-web/cross_numbers_test.js --gtest_brief=1

echo "== Windows, under wine"
cmake -S tests/cross -B build-cross-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build-cross-windows --target cross_numbers_test >/dev/null
prefix=$(mktemp -d)
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
WINEPREFIX="$prefix" WINEDEBUG=-all wine build-cross-windows/cross_numbers_test.exe --gtest_brief=1
