#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) and prints their figures:
# progresija against an ncurses program drawing the same screens on a
# pseudo-terminal, ending with key e at the menu side by side and, where
# strace is there, the system calls that key costs each program; then
# progresija where the terminal makes things hard, then the number writer and
# formula d's power loop, then the extended arithmetic against long double.
#   bash scripts/bench-terminal.sh [--runs N]
# (N runs each: 15 alternating ones of the screens, 5 of the hard conditions,
# unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++ libbenchmark-dev libncurses-dev
ensure_cmake_version
# strace counts the system calls of a key; without it that count is left out.
install_strace() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q strace >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q strace >/dev/null 2>&1; }
}
if ! have_package strace && [ "$(id -u)" -eq 0 ]; then
  install_strace || echo "(strace could not be installed: the system calls are not counted)"
fi
tracing=()
if command -v strace >/dev/null 2>&1; then
  tracing=(--strace "$(command -v strace)")
fi

runs=()
if [ "${1:-}" = "--runs" ]; then
  runs=(--runs "${2:?--runs needs a number}")
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=OFF -DPROGRESIJA_BENCHMARKS=ON >/dev/null
cmake --build build-bench --target progresija frame_bench hard_conditions_bench ncurses_menu numbers_bench \
  extended_bench >/dev/null

echo "== Screens: progresija against ncurses on the same key script"
build-bench/bench/frame_bench "${runs[@]}" "${tracing[@]}" build-bench/progresija build-bench/bench/ncurses_menu
echo
echo "== Hard conditions: a late start-up answer or none, a 65535x65535 window, a terminal not reading"
build-bench/bench/hard_conditions_bench "${runs[@]}" build-bench/progresija
echo
echo "== Numbers: the worksheet's number writer and formula d's power"
build-bench/bench/numbers_bench
echo
echo "== Extended precision: the integer-coded arithmetic against long double"
build-bench/bench/extended_bench
