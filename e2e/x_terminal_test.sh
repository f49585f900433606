#!/usr/bin/env bash
# The terminal checks in an X terminal emulator under Xvfb, keys typed
# with xdotool and the screen read back from the emulator itself:
#   xterm   its print-immediate dump of what it shows (text with colours),
#           the bells from its log of what it received
#   urxvt   a perl extension of its own (e2e/urxvt/dumpscreen) that dumps
#           its rows and renditions after each redraw and counts its bells
#   kitty   its remote control's get-text, and its command_on_bell
# The backgrounds are read from the pixels drawn: each is set up with a
# white default background, so a cell the PC's black did not reach shows.
#
# Usage: x_terminal_test.sh PROGRAM [xterm|urxvt|kitty]
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/worked_examples.sh"
source "$here/sgr_screen.sh"
source "$here/terminal_checks.sh"

PROGRAM=$(readlink -f "$1")
export PROGRAM  # program_command names it
EMULATOR=${2:-xterm}
WORK=$(mktemp -d)
HERE=$(cd "$here" && pwd)
XVFB_PID=""
XTERM_PID=""
WINDOW=""

cleanup() {
  [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display of its own among :70 to :79.
start_display() {
  local number
  for number in 70 71 72 73 74 75 76 77 78 79; do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$number"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "no free X display among :70-:79" >&2
  return 1
}

drv_run() {
  [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null && wait "$XTERM_PID" 2>/dev/null
  rm -f "$WORK"/*
  {
    echo "stty -a > $WORK/stty-before"
    [ "${1:-}" == smkx ] && echo "tput smkx"
    echo "$(program_command "$WORK/trace"); echo \$? > $WORK/status.tmp; date +%s%N > $WORK/ended"
    echo "stty -a > $WORK/stty-after; mv $WORK/status.tmp $WORK/status; exec sleep 100000"
  } > "$WORK/inner.sh"
  launch "$WORK/inner.sh" &
  XTERM_PID=$!
  WINDOW=$(xdotool search --sync --onlyvisible --pid "$XTERM_PID" | head -n 1)
  xdotool windowfocus --sync "$WINDOW"
  eventually [ -s "$WORK/stty-before" ]
  # The cell size from the window's size in pixels and in cells; what is
  # left over is the emulator's padding.
  local WIDTH HEIGHT columns rows
  eval "$(xdotool getwindowgeometry --shell "$WINDOW" | grep -E '^(WIDTH|HEIGHT)=')"
  columns=$(grep -o 'columns [0-9]*' "$WORK/stty-before" | cut -d' ' -f2)
  rows=$(grep -o 'rows [0-9]*' "$WORK/stty-before" | cut -d' ' -f2)
  CELL_WIDTH=$((WIDTH / columns))
  CELL_HEIGHT=$((HEIGHT / rows))
}

# Starts the emulator on an 80x25 window running INNER_SCRIPT.
launch() {
  case $EMULATOR in
    xterm)
      exec xterm -geometry 80x25+0+0 -b 0 -bg white -fg black -l -lf "$WORK/log" \
        -xrm "XTerm*printFileImmediate: $WORK/print" -xrm 'XTerm*printModeImmediate: 2' \
        -xrm 'XTerm*printOptsImmediate: 1' \
        -xrm 'XTerm.vt100.translations: #override Ctrl Shift <Key>F12: print-immediate()' \
        -e env TERM=xterm bash "$1" ;;
    urxvt)
      exec env PROGRESIJA_DUMP="$WORK/print" PROGRESIJA_BELLS="$WORK/bells" \
        urxvt -geometry 80x25+0+0 -b 0 +sb -bg white -fg black -perl-lib "$HERE/urxvt" -pe dumpscreen \
        -e env TERM=rxvt-unicode-256color bash "$1" ;;
    kitty)
      printf '#!/bin/sh\necho bell >> %s\n' "$WORK/bells" > "$WORK/bell.sh"
      chmod +x "$WORK/bell.sh"
      exec env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o allow_remote_control=yes \
        --listen-on "unix:$WORK/kitty.sock" -o background=#ffffff -o foreground=#000000 \
        -o window_padding_width=0 -o remember_window_size=no -o initial_window_width=80c \
        -o initial_window_height=25c -o enable_audio_bell=no -o "command_on_bell=$WORK/bell.sh" \
        -o placement_strategy=top-left env TERM=xterm-kitty bash "$1" ;;
  esac
}

drv_keys() {
  local key
  for key in "$@"; do
    case $key in
      Esc) xdotool key Escape ;;
      Enter) xdotool key Return ;;
      Space) xdotool key space ;;
      Backspace) xdotool key BackSpace ;;
      KP[0-9]) xdotool key "KP_${key#KP}" ;;
      KPEnter) xdotool key KP_Enter ;;
      KPPeriod) xdotool key KP_Decimal ;;
      [A-Z]) xdotool key "shift+$(tr '[:upper:]' '[:lower:]' <<< "$key")" ;;
      *) xdotool type "$key" ;;
    esac
  done
}

# What the emulator shows, as it tells it itself.
dump() {
  local file
  if [ "$EMULATOR" == kitty ]; then
    kitty @ --to "unix:$WORK/kitty.sock" get-text --ansi
    return
  fi
  if [ "$EMULATOR" == urxvt ]; then
    sleep 0.1  # a redraw still on its way
    cat "$WORK/print" 2>/dev/null
    return
  fi
  rm -f "$WORK"/print*
  xdotool key ctrl+shift+F12
  for _ in $(seq 50); do
    file=$(ls "$WORK"/print* 2>/dev/null | head -n 1)
    [ -n "$file" ] && sleep 0.05 && cat "$file" && return 0
    sleep 0.02
  done
  return 1
}

drv_text() { dump | sgr_text; }
drv_colours() { dump | sgr_text_colours "$1" "$2"; }
# xterm's dump leaves out trailing blanks, so the backgrounds are read from
# the pixels xterm drew: its default background is white (49), the PC's
# black is black (40); the glyphs' colours are neither.
drv_backgrounds() {
  import -window "$WINDOW" -crop "$((80 * CELL_WIDTH))x$((25 * CELL_HEIGHT))+0+0" -format %c histogram:info:- 2>/dev/null | awk '
    /#000000/ { seen[40] = 1 }
    /#FFFFFF/ { seen[49] = 1 }
    END { for (b in seen) print b }' | sort -n | paste -sd ' ' -
}
drv_bells() {
  if [ "$EMULATOR" == xterm ]; then
    tr -cd '\a' < "$WORK/log" 2>/dev/null | wc -c
  else
    cat "$WORK/bells" 2>/dev/null | wc -l
  fi
}
drv_status() { cat "$WORK/status" 2>/dev/null; }
drv_modes_same() { eventually has_ended && diff -q "$WORK/stty-before" "$WORK/stty-after" >/dev/null; }
drv_resize() { xdotool windowsize "$WINDOW" $(($1 * CELL_WIDTH)) $(($2 * CELL_HEIGHT)); }

drv_esc_exit() {
  local typed
  typed=$(date +%s%N)
  xdotool key Escape
  eventually has_ended || return 1
  traced_esc_ms "$WORK/trace" && return 0
  awk -v ended="$(cat "$WORK/ended")" -v typed="$typed" 'BEGIN { printf "%.1f\n", (ended - typed) / 1000000 }'
}

start_display || exit 1
case $EMULATOR in
  xterm) echo "--- xterm $(xterm -version | grep -o '[0-9]\+' | head -n 1)" ;;
  urxvt) echo "--- rxvt-unicode $(dpkg-query -W -f='${Version}' rxvt-unicode 2>/dev/null)" ;;
  kitty) echo "--- kitty $(kitty --version | cut -d' ' -f2)" ;;
esac
run_checks
echo "Esc to exit: ${ESC_EXIT_MS} ms"
all_passed
