#!/usr/bin/env bash
# Compares Extended with the x87 long double over many more cases than the
# test suite does, every comparison in its own process, all cores at once.
#   bash scripts/check-differential.sh [CASES [SEED]]
# CASES per operation (default 20 million; the slower conversions and the
# power take a fixed share of it), SEED for the random operands (default:
# the time, so that every run sees new ones; it is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux
ensure_cmake_version
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=ON -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
cmake --build build --target extended_differential_test >/dev/null

export PROGRESIJA_DIFFERENTIAL_CASES="${1:-20000000}"
export PROGRESIJA_DIFFERENTIAL_SEED="${2:-$(date +%s)}"
echo "cases per operation: $PROGRESIJA_DIFFERENTIAL_CASES, seed: $PROGRESIJA_DIFFERENTIAL_SEED"

binary=build/tests/extended/extended_differential_test
mapfile -t tests < <("$binary" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
start=$(date +%s)
# Each process writes its report when it ends; failures show in full.
printf '%s\n' "${tests[@]}" |
  xargs -P "$(nproc)" -I{} "$binary" --gtest_filter={} --gtest_brief=1 |
  grep -v -e '^Running main' -e '^\[==========\]' -e '^\[  PASSED  \]'
echo "all comparisons agree ($(($(date +%s) - start)) s)"
