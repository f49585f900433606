#!/usr/bin/env bash
# Figures for the Windows edition under wine: the exe's size, the time from
# starting it in a tmux pane to the menu's first paint (wine's own start
# included, its server already up), and the processor time the program and
# the wine server use while it idles at the menu.
#   STARTS=N IDLE_SECONDS=S bash scripts/bench-windows.sh   (defaults 10 and 5)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages tmux wine wine64 xvfb
STARTS=${STARTS:-10}
IDLE_SECONDS=${IDLE_SECONDS:-5}

bash scripts/build-windows.sh >/dev/null
exe=$(readlink -f build-windows/progresija.exe)
source scripts/lib/wine-prefix.sh
start_wine_prefix

socket="progresija-bench-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1; stop_wine_prefix' EXIT

now_ns() { date +%s%N; }
shows_menu() { tmux_ capture-pane -t bench -p | grep -q "Izvelieties formulu!"; }
# The wine server of this prefix: it works in a directory named after the
# prefix's device and inode.
prefix_server() {
  local dir pid
  dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
  for pid in $(pgrep wineserver); do
    [[ "$(readlink "/proc/$pid/cwd")" == */"$dir" ]] && { echo "$pid"; return 0; }
  done
  return 1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

echo "exe size: $(stat -c %s "$exe") bytes"

times=()
for _ in $(seq "$STARTS"); do
  tmux_ new-session -d -s bench -x 80 -y 25 "env TERM=xterm bash --norc --noprofile -i"
  sleep 0.3
  start=$(now_ns)
  tmux_ send-keys -t bench "wine '$exe'" Enter
  until shows_menu; do sleep 0.002; done
  times+=($((($(now_ns) - start) / 1000000)))
  tmux_ kill-server
  sleep 0.3
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "start to first paint under wine: median $(echo "$sorted" | sed -n "$(((STARTS + 1) / 2))p") ms," \
  "min $(echo "$sorted" | head -n 1) ms, max $(echo "$sorted" | tail -n 1) ms ($STARTS starts)"

tmux_ new-session -d -s bench -x 80 -y 25 "env TERM=xterm bash --norc --noprofile -i"
tmux_ send-keys -t bench "wine '$exe'" Enter
until shows_menu; do sleep 0.01; done
sleep 1
program=$(pgrep -n -f 'progresija\.exe')
server=$(prefix_server)
hz=$(getconf CLK_TCK)
program_before=$(cpu_ticks "$program")
server_before=$(cpu_ticks "$server")
sleep "$IDLE_SECONDS"
program_ms=$((($(cpu_ticks "$program") - program_before) * 1000 / hz))
server_ms=$((($(cpu_ticks "$server") - server_before) * 1000 / hz))
echo "idle at the menu for ${IDLE_SECONDS} s: program ${program_ms} ms of processor time, wineserver ${server_ms} ms"
