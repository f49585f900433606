#!/usr/bin/env bash
# Builds the browser edition: build-web/progresija.html, one page with the
# program inside as WebAssembly, that works opened from disk or from any web
# server. Also builds the in-process tests for WebAssembly (run by
# scripts/test-web.sh). Uses Debian's emscripten, offline.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build emscripten libgtest-dev nodejs terser zopfli
ensure_cmake_version

# Debian's emscripten runs its JavaScript tools with the system's node,
# which finds their modules only here.
export NODE_PATH=/usr/share/nodejs
tests=${PROGRESIJA_WEB_TESTS:-ON}
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_CXX_FLAGS=-fexceptions -DPROGRESIJA_TESTS="$tests" -DPROGRESIJA_E2E=OFF \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" >/dev/null
cmake --build build-web
echo "built build-web/progresija.html ($(stat -c %s build-web/progresija.html) bytes)"
