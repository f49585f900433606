#!/usr/bin/env bash
# Builds the browser edition: build-web/progresija.html, one page with the
# program inside as WebAssembly, that works opened from disk or from any web
# server. Also builds the in-process tests for WebAssembly (run by
# scripts/test-web.sh). Uses Debian's emscripten, offline.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prerequisites.sh
ensure_packages cmake ninja-build emscripten libgtest-dev nodejs
ensure_cmake_version

# Debian's emscripten runs its JavaScript tools with the system's node,
# which finds their modules only here.
export NODE_PATH=/usr/share/nodejs
tests=${PROGRESIJA_WEB_TESTS:-ON}
flags=-fexceptions
# This emscripten's libc++ has no std::bit_cast; until the code stops using
# it, a header forced in front of each source gives it the compiler's.
if grep -rqs 'std::bit_cast' formulas control console; then
  mkdir -p build-web/compat
  printf '%s\n' '#pragma once' '#include <type_traits>' 'namespace std {' \
    'template <class To, class From> constexpr To bit_cast(const From& from) noexcept { return __builtin_bit_cast(To, from); }' \
    '}' > build-web/compat/bit_cast.hpp
  flags="$flags -include $PWD/build-web/compat/bit_cast.hpp"
fi
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  "-DCMAKE_CXX_FLAGS=$flags" -DPROGRESIJA_TESTS="$tests" -DPROGRESIJA_E2E=OFF \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" >/dev/null
cmake --build build-web
echo "built build-web/progresija.html ($(stat -c %s build-web/progresija.html) bytes)"
