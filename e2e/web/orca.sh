#!/usr/bin/env bash
# The page with a real screen reader: Orca, speaking through
# speech-dispatcher and espeak-ng into a null PulseAudio sink, on a private
# Xvfb display, with Firefox ESR and Chromium headful. orca_test.mjs types
# with xdotool and reads what Orca says from its debug file.
#   bash e2e/web/orca.sh        (run by scripts/test-web.sh)
# `orca --replace` ends every other Orca of the same user, so all of it runs
# in a PID namespace of its own, where it can find no other; the session bus,
# the accessibility bus and the sound server are its own too.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${PROGRESIJA_ORCA_INSIDE:-}" != 1 ]; then
  # (Another user than root makes a PID namespace inside a user namespace.)
  as_user=()
  [ "$(id -u)" -eq 0 ] || as_user=(--user --map-root-user)
  PROGRESIJA_ORCA_INSIDE=1 exec unshare "${as_user[@]}" --pid --fork --mount-proc --kill-child bash "$PWD/orca.sh" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display and names it on file descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
export GNOME_ACCESSIBILITY=1 GTK_MODULES=gail:atk-bridge
exec dbus-run-session -- node --no-experimental-fetch --test orca_test.mjs
