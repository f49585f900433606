#!/usr/bin/env bash
# Builds everything and runs every test of every edition: natively
# (in-process and end to end in tmux), then the in-process tests for arm64
# and armhf under qemu, for i386 natively and with the portable 128-bit
# integer, the Windows edition under wine, the browser edition under node
# and in Chromium, Firefox ESR and WebKitGTK, and real terminal emulators.
# Given parts, it runs only those, in the order given; see usage below.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh

EVERY_EDITION=(native arm64 armhf i386 portable windows web terminals)

usage() {
  cat <<'EOF'
Usage: bash scripts/test.sh [PART...]
  native     configure, build and ctest the native tree (build/)
  arm64      the in-process tests for 64-bit ARM under qemu (scripts/test-arm64.sh)
  armhf      the in-process tests for 32-bit ARM under qemu (scripts/test-32bit.sh armhf)
  i386       the in-process tests for 32-bit x86, run natively (scripts/test-32bit.sh i386)
  portable   every test with the 128-bit integer of two halves (scripts/test-32bit.sh portable)
  windows    the Windows edition under wine (scripts/test-windows.sh)
  web        the browser edition under node and in three browsers (scripts/test-web.sh)
  terminals  real terminal emulators: xterm, GNU screen, libvterm (scripts/test-terminals.sh)
  sanitized  the in-process tests under ASan and UBSan (scripts/test-sanitized.sh)
  lint       the static checks (scripts/check-lint.sh)
Without a part: native arm64 armhf i386 portable windows web terminals.
EOF
}

# One function a part, named part_<part>.
part_native() {
  ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux lintian debhelper appstream desktop-file-utils ncurses-term
  ensure_cmake_version
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=ON -DPROGRESIJA_BENCHMARKS=OFF >/dev/null
  cmake --build build
  ctest --test-dir build --output-on-failure -j "$(nproc)"
}
# The in-process tests cross-built for 64-bit ARM and run under qemu.
part_arm64() { bash scripts/test-arm64.sh; }
# The same for 32-bit ARM and x86, whose compilers have no 128-bit integer,
# and with that integer's portable type on this machine.
part_armhf() { bash scripts/test-32bit.sh armhf; }
part_i386() { bash scripts/test-32bit.sh i386; }
part_portable() { bash scripts/test-32bit.sh portable; }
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
