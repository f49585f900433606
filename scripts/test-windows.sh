#!/usr/bin/env bash
# The Windows edition under wine: the exe cross-built as it ships, the
# in-process suite cross-built and run under wine, then the program end to
# end in both of wine's console hosts (a tmux pane, and wineconsole on a
# private X display). One private wine prefix for the whole run, with its
# server kept up, because each fresh wine start costs seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prerequisites.sh
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix libgtest-dev wine wine64 tmux xvfb xdotool
ensure_cmake_version

bash scripts/build-windows.sh

WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
XVFB_PID=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# wineconsole needs X, and a prefix whose server started without a display
# cannot open windows later: the display comes first, for the whole run.
start_display() {
  local display
  for display in 80 81 82 83 84 85 86 87 88 89; do
    [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$display" ] && { export DISPLAY=":$display"; return 0; }
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  echo "test-windows: no free X display in :80-:89" >&2
  exit 1
}

echo "== a wine prefix"
start_display
# The server is started first and kept up: up before the tests are
# discovered, or the first wine start can run past the discovery timeout.
wineserver -p
wine wineboot --init >/dev/null 2>&1
# Trace the program's calls to Beep, so the end-to-end tests read the tone
# it asks for (wine itself does not sound it).
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d 'kernel32.Beep;kernelbase.Beep' /f >/dev/null 2>&1

echo "== the in-process tests under wine"
cmake -S . -B build-windows-tests -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" -DPROGRESIJA_E2E=OFF >/dev/null
cmake --build build-windows-tests
ctest --test-dir build-windows-tests --output-on-failure -j "$(nproc)"

echo "== end to end under wine"
probe=build-windows-tests/console_probe.exe
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -static -o "$probe" e2e/windows/console_probe.cpp -lshell32
failed=0
for host in tmux wineconsole; do
  bash e2e/windows/console_test.sh "$host" build-windows/progresija.exe "$probe" || failed=1
done
[ "$failed" -eq 0 ] || { echo "test-windows: end-to-end tests failed" >&2; exit 1; }
echo "test-windows: all passed"
