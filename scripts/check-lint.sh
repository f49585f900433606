#!/usr/bin/env bash
# Static checks: the whole tree built with clang and warnings as errors,
# the C++ sources in their clang-format style, every script run through
# the shell linter, and the console core with the Windows and browser
# backends built for their platforms (mingw-w64, emscripten), also with
# warnings as errors; the core builds there with no POSIX header.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build clang clang-format libncurses-dev libgtest-dev shellcheck g++-mingw-w64-x86-64-posix emscripten
ensure_cmake_version

echo "== clang with -Werror"
CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-Werror -DPROGRESIJA_TESTS=ON -DPROGRESIJA_E2E=OFF -DPROGRESIJA_BENCHMARKS=ON >/dev/null
cmake --build build-clang

echo "== clang-format"
mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
clang-format --dry-run -Werror "${sources[@]}"

echo "== shellcheck"
mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
shellcheck -x -S warning "${scripts[@]}"

echo "== the core and the Windows console backend, with -Werror"
cmake -S . -B build-core-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DPROGRESIJA_TESTS=OFF >/dev/null
cmake --build build-core-windows --target control console_core console_windows

echo "== the core and the browser backend, with -Werror"
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-core-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS=-fexceptions -Werror" -DPROGRESIJA_TESTS=OFF >/dev/null
cmake --build build-core-web --target control console_core console_web
echo "lint: clean"
