#!/usr/bin/env bash
# The terminal checks in libvterm: the program on a pseudo-terminal whose
# far end is libvterm's emulator, driven by e2e/vterm_driver.cpp.
#
# Usage: vterm_test.sh PROGRAM VTERM_DRIVER
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/worked_examples.sh"
source "$here/terminal_checks.sh"

PROGRAM=$(readlink -f "$1")
DRIVER=$(readlink -f "$2")
TERM_NAME=${VTERM_TERM:-xterm-256color}
DRIVER_PID=""

FIFOS=$(mktemp -d)
mkfifo "$FIFOS/commands" "$FIFOS/answers"

# Sends one command to the driver and prints its answer.
ask() {
  local line
  echo "$*" >&7 || return 1
  while IFS= read -r line <&8; do
    [ "$line" == "." ] && return 0
    printf '%s\n' "$line"
  done
  return 1
}

stop_driver() {
  if [ -n "$DRIVER_PID" ]; then
    exec 7>&- 8<&-
    wait "$DRIVER_PID" 2>/dev/null
    DRIVER_PID=""
  fi
}
trap 'stop_driver; rm -rf "$FIFOS"' EXIT

drv_run() {
  stop_driver
  "$DRIVER" 80 25 "$TERM_NAME" "$PROGRAM" < "$FIFOS/commands" > "$FIFOS/answers" &
  DRIVER_PID=$!
  exec 7> "$FIFOS/commands" 8< "$FIFOS/answers"
  [ "${1:-}" == smkx ] && ask keypad-app >/dev/null
  ask pump 100 >/dev/null
}
drv_keys() { ask key "$@" >/dev/null; }
drv_text() { ask text; }
drv_colours() { ask colours "$1" "$2"; }
drv_backgrounds() { ask backgrounds; }
drv_bells() { ask bells; }
drv_status() { local s; s=$(ask status); [ "$s" == running ] || echo "$s"; }
# The emulator's own state is all there is of this terminal: the program
# must leave its last screen and the cursor below it.
drv_modes_same() { [ "$(ask text | sed -n 25p)" == "" ] || [ "$(ask text | sed -n 24p)" != "" ]; }
drv_esc_exit() { ask esc-exit; }
drv_resize() { ask resize "$1" "$2" >/dev/null; }

echo "--- libvterm $(dpkg-query -W -f='${Version}' libvterm-dev 2>/dev/null)"
run_checks
echo "Esc to exit: ${ESC_EXIT_MS} ms"
stop_driver
all_passed
