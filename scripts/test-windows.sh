#!/usr/bin/env bash
# The Windows edition under wine: the exe cross-built as it ships, the
# in-process suite cross-built and run under wine, then the program end to
# end in both of wine's console hosts (a tmux pane, and wineconsole on a
# private X display). One private wine prefix for the whole run, with its
# server kept up, because each fresh wine start costs seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix libgtest-dev wine wine64 tmux xvfb xdotool
ensure_cmake_version

bash scripts/build-windows.sh

source scripts/lib/wine-prefix.sh
echo "== a wine prefix"
start_wine_prefix

echo "== the in-process tests under wine"
cmake -S . -B build-windows-tests -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/lib/wine-run.sh" -DPROGRESIJA_E2E=OFF >/dev/null
cmake --build build-windows-tests
ctest --test-dir build-windows-tests --output-on-failure -j "$(nproc)"

echo "== end to end under wine"
probe=build-windows-tests/console_probe.exe
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -static -o "$probe" e2e/windows/console_probe.cpp -lshell32
failed=0
for host in tmux wineconsole; do
  bash e2e/windows/console_test.sh "$host" build-windows/progresija.exe "$probe" || failed=1
done
[ "$failed" -eq 0 ] || { echo "test-windows: end-to-end tests failed" >&2; exit 1; }
echo "test-windows: all passed"
