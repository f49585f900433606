#!/usr/bin/env bash
# The terminal checks in tmux, or in GNU screen running inside tmux (whose
# terminfo entry has no bce: every blank must still show black).
#
# Usage: tmux_terminal_test.sh PROGRAM tmux|screen [TERM]
#   TERM is what the program is told it runs in (screen by default, which
#   is tmux's own default; inside GNU screen it is always screen).
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh" "$1"
source "$here/terminal_checks.sh"
MODE=$2
INNER_TERM=${3:-screen}

# Runs the program in the pane, inside GNU screen when asked, and records
# the terminal modes around it, its exit status and when it ended. The
# pane then stays as the program left it.
drv_run() {
  start_shell 80 25
  {
    echo "stty -a > $WORK/stty-before"
    [ "${1:-}" == smkx ] && echo "tput smkx"
    echo "$(program_command "$WORK/trace"); echo \$? > $WORK/status.tmp; date +%s%N > $WORK/ended"
    echo "stty -a > $WORK/stty-after; mv $WORK/status.tmp $WORK/status; exec sleep 100000"
  } > "$WORK/inner.sh"
  if [ "$MODE" == screen ]; then
    # As tmux's escape-time 0 in lib.sh: screen itself would hold each Esc
    # back for 300 ms (maptimeout) to see whether a key sequence follows.
    printf '%s\n' "startup_message off" "vbell off" "maptimeout 0" "autodetach off" > "$WORK/screenrc"
    send "env -u TMUX screen -c $WORK/screenrc bash $WORK/inner.sh" Enter
  else
    send "TERM=$INNER_TERM bash $WORK/inner.sh" Enter
  fi
}

drv_keys() {
  local key
  for key in "$@"; do
    case $key in
      Esc) send Escape ;;
      Backspace) send BSpace ;;
      Enter | Space | KP[0-9] | KPEnter) send "$key" ;;
      KPPeriod) send KP. ;;
      *) send -l "$key" ;;
    esac
  done
}

drv_text() { screen_text | head -n 25 | sed 's/ *$//'; }
drv_colours() { text_colours "$1" "$2"; }
drv_bells() { bells; }
drv_status() { cat "$WORK/status" 2>/dev/null; }
drv_modes_same() { wait_for_exit && diff -q "$WORK/stty-before" "$WORK/stty-after" >/dev/null; }
drv_resize() { tmux_ resize-window -t e2e -x "$1" -y "$2"; }

drv_esc_exit() {
  local typed
  typed=$(date +%s%N)
  send Escape
  wait_for_exit || return 1
  traced_esc_ms "$WORK/trace" && return 0
  awk -v ended="$(cat "$WORK/ended")" -v typed="$typed" 'BEGIN { printf "%.1f\n", (ended - typed) / 1000000 }'
}

# The background of every cell of the 80x25 screen, as SGR numbers, each once.
drv_backgrounds() {
  tmux_ capture-pane -t e2e -p -e -N | head -n 25 | awk '
    BEGIN { bg = 49; esc = sprintf("%c", 27) }
    {
      line = $0; cells = 0
      while (line != "" && cells < 80) {
        if (substr(line, 1, 2) == esc "[") {
          end = index(line, "m")
          count = split(substr(line, 3, end - 3), p, ";")
          line = substr(line, end + 1)
          if (count == 0) bg = 49
          for (i = 1; i <= count; i++) {
            v = p[i] + 0
            if (v == 0 || v == 49) bg = 49
            else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg = v
            else if (v == 38 || v == 48) { if (v == 48) bg = "rgb"; i += (p[i + 1] == 5 ? 2 : 4) }
          }
          continue
        }
        line = substr(line, 2); cells++
        seen[bg] = 1
      }
      if (cells < 80) seen[49] = 1
    }
    END { for (b in seen) print b }' | sort -n | paste -sd ' ' -
}

if [ "$MODE" == screen ]; then
  echo "--- GNU screen $(screen -v | grep -o '[0-9][0-9.]*' | head -n 1) in tmux $(tmux -V | cut -d' ' -f2)"
else
  echo "--- tmux $(tmux -V | cut -d' ' -f2), TERM=$INNER_TERM"
fi
run_checks
echo "Esc to exit: ${ESC_EXIT_MS} ms"
all_passed
