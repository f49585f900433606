# shellcheck shell=bash
# A private wine prefix for one run, on a private X display so that
# wineconsole can open its window, with the server kept up for the whole
# run (each fresh wine start costs seconds). Sourced by test-windows.sh and
# bench-windows.sh: `start_wine_prefix`; everything is removed on exit.

WINE_XVFB_PID=""

stop_wine_prefix() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$WINE_XVFB_PID" ] && kill "$WINE_XVFB_PID" 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && rm -rf "$WINEPREFIX"
  return 0
}

# Starts Xvfb on the first free display of :80-:89 and exports DISPLAY.
start_wine_display() {
  local display
  for display in 80 81 82 83 84 85 86 87 88 89; do
    [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_XVFB_PID=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$display" ] && { export DISPLAY=":$display"; return 0; }
      kill -0 "$WINE_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$WINE_XVFB_PID" 2>/dev/null
    WINE_XVFB_PID=""
  done
  echo "no free X display in :80-:89" >&2
  return 1
}

start_wine_prefix() {
  WINEPREFIX=$(mktemp -d)
  export WINEPREFIX WINEDEBUG=-all
  trap stop_wine_prefix EXIT
  # The display comes first: a prefix whose server started without one
  # cannot open windows later.
  start_wine_display || exit 1
  # The server too, kept up: up before the tests are discovered, or the
  # first wine start can run past the discovery timeout.
  wineserver -p
  wine wineboot --init >/dev/null 2>&1
  # Trace the program's calls to Beep, so the end-to-end tests read the
  # tone it asks for (wine itself does not sound it), its waits, so they
  # know when it waits for keys, and its reads of the console's input, for
  # what a failed test shows.
  wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
    /d 'kernel32.Beep;kernelbase.Beep;kernel32.WaitForMultipleObjects;kernelbase.WaitForMultipleObjects;kernel32.ReadConsoleInputW;kernelbase.ReadConsoleInputW;kernel32.GetNumberOfConsoleInputEvents;kernelbase.GetNumberOfConsoleInputEvents' /f \
    >/dev/null 2>&1
}
