#!/usr/bin/env bash
# The terminal checks in an X terminal emulator under Xvfb, keys typed
# with xdotool and the screen read back from the emulator itself:
#   xterm   its print-immediate dump of what it shows (text with colours),
#           the bells from its log of what it received
#   urxvt   a perl extension of its own (e2e/urxvt/dumpscreen) that dumps
#           its rows and renditions after each redraw and counts its bells
#   kitty   its remote control's get-text, and its command_on_bell
#   alacritty, xfce4-terminal (VTE), konsole: no dump of their own: the
#           text is selected with the mouse and read from the X selection,
#           the colours from the pixels in the palette they are given; the
#           bells from alacritty's bell command, from konsole's bell
#           notification (a command it runs), and for VTE from the X
#           server's own bell events (xkbevd), which VTE rings through
# The backgrounds are read from the pixels drawn: each is set up with a
# white default background, so a cell the PC's black did not reach shows.
#
# Usage: x_terminal_test.sh PROGRAM [xterm|urxvt|kitty|alacritty|xfce4-terminal|konsole]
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
XKBEVD_PID=""
WINDOW=""
# Where the 80x25 cells start in the window (konsole has a toolbar above
# them and a frame around), and the window's pixels beside and below them.
CELLS_LEFT=0
CELLS_TOP=0
EXTRA_WIDTH=0
EXTRA_HEIGHT=0

window_gone() { ! xwininfo -id "$WINDOW" >/dev/null 2>&1; }

# Ends the emulator, and for xfce4-terminal the session bus started for it
# (its own process group). Its window may outlive it for a moment: the next
# run must find its own window, not that one (xfce4-terminal and konsole
# are found by their window class), or its keys and reads go nowhere.
stop_emulator() {
  kill -- -"$XTERM_PID" 2>/dev/null || kill "$XTERM_PID" 2>/dev/null
  wait "$XTERM_PID" 2>/dev/null
  [ -n "$WINDOW" ] && eventually window_gone
  WINDOW=""
}

cleanup() {
  [ -n "$XTERM_PID" ] && stop_emulator
  [ -n "$XKBEVD_PID" ] && kill "$XKBEVD_PID" 2>/dev/null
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

# Listens for the X server's bell events: every bell a client rings on this
# display is a line in $WORK/bells. xkbevd rings one itself as it starts.
start_bell_listener() {
  echo "Bell() shell \"echo bell >> $WORK/bells\"" > "$WORK/xkbevd.cf"
  xkbevd -cfg "$WORK/xkbevd.cf" >/dev/null 2>&1 &
  XKBEVD_PID=$!
  CHECK_WAIT=2 eventually [ -s "$WORK/bells" ]
}

# Whether the first cell is marked red before the program starts, for
# finding where the cells are in a window with more than cells in it
# (konsole keeps its toolbar: only a saved window state hides it).
uses_marked_cell() { [ "$EMULATOR" == konsole ]; }

# The position and size of the red first cell.
locate_cells() {
  local left top
  import -silent -window "$WINDOW" "$WORK/shot.png" 2>/dev/null || return 1
  read -r CELL_WIDTH CELL_HEIGHT left top < <(convert "$WORK/shot.png" -fill white +opaque "${PALETTE[1]}" \
    -trim -format '%w %h %X %Y\n' info: 2>/dev/null)
  CELLS_LEFT=${left#+}
  CELLS_TOP=${top#+}
  [ "${CELL_WIDTH:-0}" -ge 4 ] && [ "${CELL_HEIGHT:-0}" -ge 8 ]
}

drv_run() {
  [ -n "$XTERM_PID" ] && stop_emulator
  rm -rf "${WORK:?}"/*
  {
    echo "stty -a > $WORK/stty-before"
    if uses_marked_cell; then
      echo "printf '\\033[41m \\033[0m'; touch $WORK/marked"
      echo "while [ ! -e $WORK/measured ]; do sleep 0.05; done; printf '\\033[H\\033[2J'"
    fi
    [ "${1:-}" == smkx ] && echo "tput smkx"
    echo "$(program_command "$WORK/trace"); echo \$? > $WORK/status.tmp; date +%s%N > $WORK/ended"
    echo "stty -a > $WORK/stty-after; mv $WORK/status.tmp $WORK/status; exec sleep 100000"
  } > "$WORK/inner.sh"
  launch "$WORK/inner.sh" >/dev/null 2>&1 &
  XTERM_PID=$!
  if [ "$EMULATOR" == xfce4-terminal ]; then
    WINDOW=$(xdotool search --sync --onlyvisible --class Xfce4-terminal | head -n 1)
  elif [ "$EMULATOR" == konsole ]; then
    WINDOW=$(xdotool search --sync --onlyvisible --class konsole | head -n 1)
  else
    WINDOW=$(xdotool search --sync --onlyvisible --pid "$XTERM_PID" | head -n 1)
  fi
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
  if uses_marked_cell; then
    eventually [ -e "$WORK/marked" ] && eventually locate_cells
    touch "$WORK/measured"
  fi
  EXTRA_WIDTH=$((WIDTH - columns * CELL_WIDTH))
  EXTRA_HEIGHT=$((HEIGHT - rows * CELL_HEIGHT))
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
    alacritty)
      local options=() index=0 colour
      for colour in "${PALETTE[@]}"; do
        if [ $index -lt 8 ]; then
          options+=(-o "colors.normal.${COLOUR_NAMES[$index]}=\"$colour\"")
        else
          options+=(-o "colors.bright.${COLOUR_NAMES[$((index - 8))]}=\"$colour\"")
        fi
        index=$((index + 1))
      done
      exec env LIBGL_ALWAYS_SOFTWARE=1 alacritty --config-file /dev/null \
        -o 'colors.primary.background="#ffffff"' -o 'colors.primary.foreground="#000000"' "${options[@]}" \
        -o "bell.command={program: \"sh\", args: [\"-c\", \"echo bell >> $WORK/bells\"]}" \
        -o 'window.dimensions.columns=80' -o 'window.dimensions.lines=25' \
        -o 'colors.draw_bold_text_with_bright_colors=false' \
        -e env TERM=xterm-256color bash "$1" ;;
    konsole)
      konsole_config
      exec setsid env XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" dbus-run-session \
        konsole --nofork --separate --hide-menubar --hide-tabbar -e env TERM=xterm-256color bash "$1" ;;
    xfce4-terminal)
      mkdir -p "$WORK/config/xfce4/terminal"
      {
        echo "[Configuration]"
        echo "ColorForeground=#000000"
        echo "ColorBackground=#ffffff"
        echo "ColorPalette=$(IFS=';'; echo "${PALETTE[*]}")"
        echo "ColorBoldUseDefault=TRUE"
        echo "ScrollingBar=TERMINAL_SCROLLBAR_NONE"
        echo "MiscMenubarDefault=FALSE"
        echo "MiscToolbarDefault=FALSE"
        echo "MiscBordersDefault=FALSE"
        echo "MiscCursorBlinks=FALSE"
        echo "MiscBell=TRUE"
      } > "$WORK/config/xfce4/terminal/terminalrc"
      # VTE's own padding would show the default background around the cells.
      mkdir -p "$WORK/config/gtk-3.0"
      echo "vte-terminal { padding: 0; }" > "$WORK/config/gtk-3.0/gtk.css"
      exec setsid env XDG_CONFIG_HOME="$WORK/config" dbus-run-session xfce4-terminal --disable-server \
        --hide-menubar --hide-toolbar --hide-scrollbar --geometry 80x25+0+0 \
        -x env TERM=xterm-256color bash "$1" ;;
  esac
}

# konsole's profile (80x25, no scroll bar, the palette below on a white
# default background, glyphs drawn in their colour only) and its bell
# notification: a command that logs it.
konsole_config() {
  local index name
  mkdir -p "$WORK/config" "$WORK/data/konsole"
  printf '#!/bin/sh\necho bell >> %s\n' "$WORK/bells" > "$WORK/bell.sh"
  chmod +x "$WORK/bell.sh"
  printf '[Desktop Entry]\nDefaultProfile=Test.profile\n' > "$WORK/config/konsolerc"
  printf '[Event/%s]\nAction=Execute\nExecute=%s\n' BellVisible "$WORK/bell.sh" BellInvisible "$WORK/bell.sh" \
    > "$WORK/config/konsole.notifyrc"
  {
    echo "[General]"
    echo "Name=Test"
    echo "Parent=FALLBACK/"
    echo "TerminalColumns=80"
    echo "TerminalRows=25"
    echo "ShowTerminalSizeHint=false"
    echo "[Appearance]"
    echo "ColorScheme=Test"
    echo "AntiAliasFonts=false"  # glyph edges blended would read as other colours
    echo "[Scrolling]"
    echo "ScrollBarPosition=2"
    echo "[Terminal Features]"
    echo "BlinkingCursorEnabled=false"
    echo "BellMode=1"  # the bell as a notification
  } > "$WORK/data/konsole/Test.profile"
  {
    echo "[General]"
    echo "Description=Test"
    echo "Opacity=1"
    for name in Background BackgroundIntense BackgroundFaint; do printf '[%s]\nColor=255,255,255\n' "$name"; done
    for name in Foreground ForegroundIntense ForegroundFaint; do printf '[%s]\nColor=0,0,0\n' "$name"; done
    for index in 0 1 2 3 4 5 6 7; do
      printf '[Color%s]\nColor=%s\n' "$index" "$(konsole_rgb "${PALETTE[$index]}")"
      printf '[Color%sFaint]\nColor=%s\n' "$index" "$(konsole_rgb "${PALETTE[$index]}")"
      printf '[Color%sIntense]\nColor=%s\n' "$index" "$(konsole_rgb "${PALETTE[$((index + 8))]}")"
    done
  } > "$WORK/data/konsole/Test.colorscheme"
}

# "#rrggbb" as konsole writes colours: "r,g,b" in decimal.
konsole_rgb() { printf '%d,%d,%d' "0x${1:1:2}" "0x${1:3:2}" "0x${1:5:2}"; }

# The palette the emulators without a dump are given (xterm's), in SGR
# order: 30-37, then 90-97.
PALETTE=("#000000" "#cd0000" "#00cd00" "#cdcd00" "#0000ee" "#cd00cd" "#00cdcd" "#e5e5e5"
  "#7f7f7f" "#ff0000" "#00ff00" "#ffff00" "#5c5cff" "#ff00ff" "#00ffff" "#ffffff")
COLOUR_NAMES=(black red green yellow blue magenta cyan white)

# The colours of the pixels in the part GEOMETRY of the window, with counts.
window_histogram() {
  import -silent -window "$WINDOW" "$WORK/shot.png" 2>/dev/null &&
    convert "$WORK/shot.png" -crop "$1" +repage -format %c histogram:info:-
}

uses_selection() { [[ "$EMULATOR" == @(alacritty|xfce4-terminal|konsole) ]]; }

# The screen's text, selected with the mouse across the whole window. The
# click that ends the selection is far from where the next one starts, so
# the two presses never make a double click (konsole then selects words).
selected_text() {
  local right=$((CELLS_LEFT + 80 * CELL_WIDTH - 2)) bottom=$((CELLS_TOP + 25 * CELL_HEIGHT - 2))
  xdotool mousemove --window "$WINDOW" $((CELLS_LEFT + 1)) $((CELLS_TOP + 1)) mousedown 1 \
    mousemove --window "$WINDOW" "$right" "$bottom" mouseup 1
  sleep 0.1
  local text
  text=$(xclip -o -selection primary 2>/dev/null)
  xdotool mousemove --window "$WINDOW" "$right" "$bottom" click 1
  { printf '%s\n' "$text"; for _ in $(seq 25); do echo; done; } | sed 's/ *$//' | head -n 25
}

# The foreground colours drawn in rows FIRST to LAST, as "fg/bg" pairs, from
# the pixels near a colour of the palette. The glyphs' blended edges fall
# between colours: a colour counts when it has at least half as many
# pixels as the most drawn one. White is the default background here.
pixel_colours() {
  local top=$((CELLS_TOP + ($1 - 1) * CELL_HEIGHT)) height=$((($2 - $1 + 1) * CELL_HEIGHT))
  window_histogram "$((80 * CELL_WIDTH))x${height}+${CELLS_LEFT}+${top}" |
    awk -v palette="${PALETTE[*]}" '
      function hex(h) { return index("0123456789ABCDEF", substr(h, 1, 1)) * 16 + index("0123456789ABCDEF", substr(h, 2, 1)) - 17 }
      BEGIN {
        n = split(toupper(palette), colour, " ")
        for (i = 1; i <= n; i++) { r[i] = hex(substr(colour[i], 2, 2)); g[i] = hex(substr(colour[i], 4, 2)); b[i] = hex(substr(colour[i], 6, 2)) }
      }
      match($0, /#[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]/) {
        h = substr($0, RSTART, 7); count = $1 + 0
        pr = hex(substr(h, 2, 2)); pg = hex(substr(h, 4, 2)); pb = hex(substr(h, 6, 2))
        for (i = 1; i <= n; i++) {
          d = (pr - r[i]) ^ 2 + (pg - g[i]) ^ 2 + (pb - b[i]) ^ 2
          if (d < 8 ^ 2) near[i] += count
        }
      }
      END {
        for (i = 2; i < n; i++) if (near[i] > most) most = near[i]
        for (i = 2; i < n; i++) if (near[i] > 0 && near[i] * 2 >= most) print (i <= 8 ? 29 + i : 81 + i) "/" (near[1] ? 40 : 49)
      }' | sort | paste -sd ' ' -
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
      [A-Z])
        # konsole rings no bell within 500 ms of the one before.
        [ "$EMULATOR" == konsole ] && sleep 0.6
        xdotool key "shift+$(tr '[:upper:]' '[:lower:]' <<< "$key")" ;;
      *) xdotool type "$key" ;;
    esac
  done
}

# What the emulator shows, as it tells it itself.
dump() {
  uses_selection && return 1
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

drv_text() { if uses_selection; then selected_text; else dump | sgr_text; fi; }
drv_colours() { if uses_selection; then pixel_colours "$1" "$2"; else dump | sgr_text_colours "$1" "$2"; fi; }
# xterm's dump leaves out trailing blanks, so the backgrounds are read from
# the pixels xterm drew: its default background is white (49), the PC's
# black is black (40); the glyphs' colours are neither.
drv_backgrounds() {
  window_histogram "$((80 * CELL_WIDTH))x$((25 * CELL_HEIGHT))+${CELLS_LEFT}+${CELLS_TOP}" | awk '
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
drv_resize() { xdotool windowsize "$WINDOW" $((EXTRA_WIDTH + $1 * CELL_WIDTH)) $((EXTRA_HEIGHT + $2 * CELL_HEIGHT)); }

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
  alacritty) echo "--- alacritty $(alacritty --version | cut -d' ' -f2)" ;;
  konsole) echo "--- konsole $(dpkg-query -W -f='${Version}' konsole | sed 's/^[0-9]*://; s/-.*//')" ;;
  xfce4-terminal) echo "--- xfce4-terminal $(dpkg-query -W -f='${Version}' xfce4-terminal) (VTE $(dpkg-query -W -f='${Version}' libvte-2.91-0 | cut -d- -f1))" ;;
esac
[ "$EMULATOR" == xfce4-terminal ] && start_bell_listener
run_checks
echo "Esc to exit: ${ESC_EXIT_MS} ms"
all_passed
