#!/usr/bin/env bash
# Builds everything and runs every test: in-process and end to end in tmux,
# then the Windows edition under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux lintian
ensure_cmake_version
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=ON -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Windows edition: the same tests cross-built and run under wine, and
# the program in wine's two consoles.
bash scripts/test-windows.sh
# The browser edition: the same tests as WebAssembly, and the page in Chromium.
bash scripts/test-web.sh
# Real terminal emulators: xterm under Xvfb, GNU screen inside tmux, libvterm.
bash scripts/test-terminals.sh
