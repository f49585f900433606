#!/usr/bin/env bash
# The end-to-end checks in real terminal emulators: xterm under Xvfb,
# GNU screen inside tmux, and libvterm. Installs what they need when root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux \
  xvfb xterm xdotool x11-utils imagemagick screen libvterm-dev
ensure_cmake_version
# Configured again, with the end-to-end tests where the libvterm driver is,
# so that the driver is built even in a tree run.sh configured without
# tests, and finds a libvterm installed just now.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=ON -DPROGRESIJA_E2E=ON >/dev/null
cmake --build build --target progresija vterm_driver
failed=0
bash e2e/vterm_test.sh build/progresija build/e2e/vterm_driver || failed=1
bash e2e/tmux_terminal_test.sh build/progresija screen || failed=1
bash e2e/x_terminal_test.sh build/progresija xterm || failed=1
exit "$failed"
