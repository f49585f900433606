#!/usr/bin/env bash
# A long soak: the program under AddressSanitizer and UBSan on a
# pseudo-terminal, fed random keys, escape sequences, UTF-8, pastes and
# resizes, for BYTES bytes of input (6,000,000 unless given) from SEED (1
# unless given). Prints the bytes and keys per second, the range of the
# program's resident memory, and whether the final screen equals a repaint.
# With SOAK_SANITIZE=0 the plain optimised build is soaked instead, whose
# memory figures are not swollen by the sanitizers' own.
#   bash scripts/check-soak.sh [BYTES] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux
ensure_cmake_version
bytes=${1:-6000000}
seed=${2:-1}
if [ "${SOAK_SANITIZE:-1}" = 0 ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=ON -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
  cmake --build build --target soak
  build/tests/control/soak --bytes "$bytes" --seed "$seed"
else
  cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DPROGRESIJA_SANITIZE=ON -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
  cmake --build build-sanitized --target soak
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  build-sanitized/tests/control/soak --bytes "$bytes" --seed "$seed"
fi
