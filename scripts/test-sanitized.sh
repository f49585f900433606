#!/usr/bin/env bash
# Builds the program and its in-process tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev ncurses-term
ensure_cmake_version
cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPROGRESIJA_SANITIZE=ON -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitized
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The end-to-end tests drive the real binary in tmux; they run in the plain build.
ctest --test-dir build-sanitized --output-on-failure -j "$(nproc)" -E '^e2e_'
