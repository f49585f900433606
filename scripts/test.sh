#!/usr/bin/env bash
# Builds everything and runs every test of every edition: natively
# (in-process and end to end in tmux), then the in-process tests for arm64
# under qemu, the Windows edition under wine, the browser edition under node
# and in Chromium, Firefox ESR and WebKitGTK, and real terminal emulators.
# Given parts, it runs only those, in the order given; see usage below.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh

EVERY_EDITION=(native arm64 windows web terminals)

usage() {
  cat <<'EOF'
Usage: bash scripts/test.sh [PART...]
  native     configure, build and ctest the native tree (build/)
  arm64      the in-process tests for 64-bit ARM under qemu (scripts/test-arm64.sh)
  windows    the Windows edition under wine (scripts/test-windows.sh)
  web        the browser edition under node and in three browsers (scripts/test-web.sh)
  terminals  real terminal emulators: xterm, GNU screen, libvterm (scripts/test-terminals.sh)
  sanitized  the in-process tests under ASan and UBSan (scripts/test-sanitized.sh)
  lint       the static checks (scripts/check-lint.sh)
Without a part: native arm64 windows web terminals.
EOF
}

# One function a part, named part_<part>.
part_native() {
  ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux lintian ncurses-term
  ensure_cmake_version
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=ON -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
  cmake --build build
  ctest --test-dir build --output-on-failure -j "$(nproc)"
}
# The in-process tests cross-built for 64-bit ARM and run under qemu.
part_arm64() { bash scripts/test-arm64.sh; }
# The same tests cross-built and run under wine, and the program in wine's
# two consoles.
part_windows() { bash scripts/test-windows.sh; }
# The same tests as WebAssembly, and the page in Chromium, Firefox ESR and
# WebKitGTK.
part_web() { bash scripts/test-web.sh; }
# xterm under Xvfb, GNU screen inside tmux, libvterm.
part_terminals() { bash scripts/test-terminals.sh; }
part_sanitized() { bash scripts/test-sanitized.sh; }
part_lint() { bash scripts/check-lint.sh; }

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=("${EVERY_EDITION[@]}")
# Every part is known before any runs, so a misspelt one costs no build.
for part in "${parts[@]}"; do
  declare -F "part_$part" >/dev/null || { echo "test.sh: unknown part: $part" >&2; usage >&2; exit 2; }
done
for part in "${parts[@]}"; do
  echo "=== test.sh: $part"
  "part_$part"
done
