#!/usr/bin/env bash
# Builds progresija and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++ libncurses-dev
ensure_cmake_version
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=OFF -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
cmake --build build --target progresija
exec build/progresija
