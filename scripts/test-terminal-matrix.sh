#!/usr/bin/env bash
# Runs the end-to-end terminal checks (e2e/terminal_checks.sh) in every
# terminal emulator there is on this machine, installing the missing ones
# when run as root, and prints a table: emulator and version against each
# check, then the first-frame bytes in tmux for two TERM values.
#
# Usage: bash scripts/test-terminal-matrix.sh [--no-install]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/lib/prerequisites.sh

install=yes
[ "${1:-}" == --no-install ] && install=no

# Installs PACKAGE when root and it is missing; true when it is there then.
try_install() {
  have_package "$1" && return 0
  [ "$install" == yes ] && [ "$(id -u)" -eq 0 ] || return 1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$1" >/dev/null 2>&1
}

ensure_packages cmake ninja-build g++ libncurses-dev libgtest-dev tmux xvfb xdotool x11-utils x11-xkb-utils \
  imagemagick xclip dbus-daemon
for package in xterm kitty alacritty konsole xfce4-terminal rxvt-unicode screen libvterm-dev strace; do
  try_install "$package" || echo "($package is not installed)"
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=ON -DPROGRESIJA_E2E=ON >/dev/null
cmake --build build --target progresija >/dev/null || exit 1
have_package libvterm-dev && cmake --build build --target vterm_driver >/dev/null

checks=(menu colours-after-e worked-examples keypad backspace shift-letter-beeps esc-exit sane-afterwards resize)
headers=("menu" "colours after e" "worked examples" "keypad (smkx)" "Backspace" "Shift letter beeps"
  "Esc exit" "sane afterwards" "resize notice and back")
rows=()
notes=()

# Turns one driver's output into a table row.
table_row() {
  local output=$1 name version cells check result esc
  name=$(sed -n 's/^--- //p' <<< "$output" | head -n 1)
  esc=$(sed -n 's/^Esc to exit: \(.*\) ms$/\1/p' <<< "$output")
  cells="| $name |"
  for check in "${checks[@]}"; do
    if grep -q "^PASS $check$" <<< "$output"; then
      result=pass
    elif grep -q "^SKIP $check:" <<< "$output"; then
      result="n/a"
      notes+=("$name, $check: $(sed -n "s/^SKIP $check: //p" <<< "$output")")
    elif grep -q "^FAIL $check:" <<< "$output"; then
      result=FAIL
      notes+=("$name, $check: $(sed -n "s/^FAIL $check: //p" <<< "$output")")
    else
      result="-"
    fi
    [ "$check" == esc-exit ] && [ "$result" == pass ] && result="pass, $esc ms"
    cells+=" $result |"
  done
  rows+=("$cells")
}

not_run() {
  local cells="| $1 |" check
  for check in "${checks[@]}"; do cells+=" - |"; done
  rows+=("$cells")
  notes+=("$1: $2")
}

run_driver() { timeout 600 "$@" 2>/dev/null; }

command -v xterm >/dev/null && table_row "$(run_driver bash e2e/x_terminal_test.sh build/progresija xterm)"
command -v kitty >/dev/null && table_row "$(run_driver bash e2e/x_terminal_test.sh build/progresija kitty)"
command -v alacritty >/dev/null && table_row "$(run_driver bash e2e/x_terminal_test.sh build/progresija alacritty)"
if command -v konsole >/dev/null; then
  table_row "$(run_driver bash e2e/x_terminal_test.sh build/progresija konsole)"
else
  not_run konsole "not installed"
fi
command -v xfce4-terminal >/dev/null && table_row "$(run_driver bash e2e/x_terminal_test.sh build/progresija xfce4-terminal)"
command -v urxvt >/dev/null && table_row "$(run_driver bash e2e/x_terminal_test.sh build/progresija urxvt)"
command -v screen >/dev/null && table_row "$(run_driver bash e2e/tmux_terminal_test.sh build/progresija screen)"
table_row "$(run_driver bash e2e/tmux_terminal_test.sh build/progresija tmux screen)"
table_row "$(run_driver bash e2e/tmux_terminal_test.sh build/progresija tmux tmux-256color)"
[ -x build/e2e/vterm_driver ] && table_row "$(run_driver bash e2e/vterm_test.sh build/progresija build/e2e/vterm_driver)"

header="| emulator |"
rule="|---|"
for title in "${headers[@]}"; do
  header+=" $title |"
  rule+="---|"
done
echo
echo "$header"
echo "$rule"
printf '%s\n' "${rows[@]}"
echo
for note in "${notes[@]}"; do echo "- $note"; done
echo
echo "First frame (the menu) in an 80x25 tmux pane:"
for term in tmux-256color screen; do
  echo "- TERM=$term: $(bash e2e/first_paint_bytes.sh build/progresija "$term") bytes"
done
