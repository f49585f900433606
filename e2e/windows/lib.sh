# shellcheck shell=bash
# Helpers for the end-to-end tests of the Windows edition under wine, in
# either of the two ways wine hosts a console:
#   tmux         `wine` in a tmux pane, whose terminal wine bridges the
#                console to; keys by send-keys, text by capture-pane
#   wineconsole  wine's own console window under X, keys by xdotool
# Colours (and the text in wineconsole) are read from the console buffer
# itself by console_probe.exe, which also runs the program and notes its
# exit status and the console's modes before and after.
#
# Usage: source e2e/windows/lib.sh HOST PROGRESIJA_EXE CONSOLE_PROBE_EXE
# with WINEPREFIX set to a prefix whose wineserver is running, and for
# wineconsole DISPLAY set to the X display that server was started on.
# The prefix must relay KERNEL32.Beep and WaitForMultipleObjects
# (RelayInclude), so the tones the
# program asks for can be read from wine's trace.

set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../worked_examples.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../wait.sh"

HOST=$1
PROGRAM=$(readlink -f "$2")
PROBE=$(readlink -f "$3")
WORK=$(mktemp -d)
RUN=""
RUNS=0
FAILURES=0
CURRENT_TEST=""
WAIT_SECONDS=${WAIT_SECONDS:-20}
TMUX_SOCKET="progresija-wine-$$-0"
CONSOLE_WINDOW=""
# The trace line of the beep: Beep(1000 Hz, 200 ms).
EXPECTED_BEEP='Call KERNEL32.Beep(000003e8,000000c8)'

tmux_() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }

cleanup() {
  stop_program
  rm -rf "$WORK"
}
trap cleanup EXIT
# Killed, the script runs no trap: the tmux servers it started go all the same.
after_this_script "for socket in ${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/progresija-wine-$$-*; do tmux -S \"\$socket\" kill-server; done; rm -rf $WORK"

# Ends whatever the last test left running.
stop_program() {
  case "$HOST" in
    tmux) tmux_ kill-server >/dev/null 2>&1 ;;
    wineconsole) [ -n "$CONSOLE_WINDOW" ] && xdotool windowkill "$CONSOLE_WINDOW" >/dev/null 2>&1 ;;
  esac
  CONSOLE_WINDOW=""
  # A console that was closed on it ends the program; wait for that, so the
  # next start finds no other progresija.exe.
  [ -n "$RUN" ] && wait_until 10 test -s "$RUN/status"
  return 0
}

# Starts the program in a fresh console of the host, 80x25 or COLUMNS x
# ROWS, through the probe, with its calls to Beep traced into RUN/relay.
start_program() {
  stop_program
  RUNS=$((RUNS + 1))
  RUN="$WORK/run$RUNS"
  mkdir -p "$RUN"
  local size=""
  [ $# -eq 2 ] && size=" $1 $2"
  local command="PROBE_START_ATTRIBUTE='${START_ATTRIBUTE:-}' WINEDEBUG=-all,+relay wine '$PROBE' run '$RUN' '$PROGRAM'$size 2>'$RUN/relay'"
  case "$HOST" in
    tmux)
      # A fresh socket each time: a server still shutting down removes its
      # socket on the way out, which would take a new server's socket with it.
      TMUX_SOCKET="progresija-wine-$$-$RUNS"
      tmux_ new-session -d -s e2e -x 80 -y 25 "env TERM=xterm PS1='$ ' bash --norc --noprofile -i"
      tmux_ set-option -g escape-time 0
      tmux_ set-option -g window-size manual
      tmux_ send-keys -t e2e "$command" Enter
      ;;
    wineconsole)
      # Now and then wine shows no console at all, the probe inside it never
      # started (seen once in many runs, right after a console was closed);
      # a second start tells that from a program that cannot start.
      local try
      for try in 1 2; do
        bash -c "PROBE_START_ATTRIBUTE='${START_ATTRIBUTE:-}' WINEDEBUG=-all,+relay wineconsole '$PROBE' run '$RUN' '$PROGRAM'$size 2>'$RUN/relay' >/dev/null" &
        wait_until "$WAIT_SECONDS" find_console_window && break
        kill "$!" 2>/dev/null
        [ "$try" -eq 2 ] && { fail "no console window"; return 1; }
        echo "    (wine showed no console; starting it again)"
      done
      xdotool windowfocus --sync "$CONSOLE_WINDOW" >/dev/null 2>&1
      ;;
  esac
  wait_until "$WAIT_SECONDS" test -s "$RUN/pid" || fail "the program did not start"
}

# The window is named after the probe until the program names it.
find_console_window() {
  CONSOLE_WINDOW=$(xdotool search --name 'console_probe|progresija' 2>/dev/null | head -n 1)
  [ -n "$CONSOLE_WINDOW" ]
}

# Sends keys named as in the worked-examples table (a character, Enter,
# Space, Esc) or Tab, Backspace and Ctrl-C; in wineconsole also X key names
# (KP_1, KP_Enter, Up).
send_keys() {
  local key
  for key in "$@"; do
    case "$HOST" in
      tmux)
        case "$key" in
          Enter) tmux_ send-keys -t e2e Enter ;;
          Space) tmux_ send-keys -t e2e Space ;;
          Tab) tmux_ send-keys -t e2e Tab ;;
          Esc) tmux_ send-keys -t e2e Escape ;;
          Backspace) tmux_ send-keys -t e2e BSpace ;;
          Ctrl-C) tmux_ send-keys -t e2e C-c ;;
          *) tmux_ send-keys -t e2e -l "$key" ;;
        esac
        ;;
      wineconsole)
        case "$key" in
          Enter) xdotool key Return ;;
          Space) xdotool key space ;;
          Tab) xdotool key Tab ;;
          Esc) xdotool key Escape ;;
          Backspace) xdotool key BackSpace ;;
          Ctrl-C) xdotool key ctrl+c ;;
          ?) xdotool type -- "$key" ;;
          *) xdotool key "$key" ;;
        esac
        ;;
    esac
    sleep 0.05
  done
}

# Resizes wine's console window to WIDTH x HEIGHT pixels and gives it the
# keyboard again (wineconsole only).
resize_window() {
  xdotool windowsize "$CONSOLE_WINDOW" "$1" "$2"
  xdotool windowfocus --sync "$CONSOLE_WINDOW" >/dev/null 2>&1
}

# Makes the console COLUMNS x ROWS, buffer and window, as a user may.
resize_console() { WINEDEBUG=-all wine "$PROBE" resize "$(cat "$RUN/pid")" "$1" "$2" >/dev/null 2>&1; }

# Dumps the console's window into WORK/NAME.text, WORK/NAME.attr and
# WORK/NAME.title.
dump() { WINEDEBUG=-all wine "$PROBE" dump "$(cat "$RUN/pid")" "$WORK/$1" >/dev/null 2>&1; }

# The console's title while the program runs.
console_title() { dump title && cat "$WORK/title.title"; }

# The 25 rows of the screen without their trailing blanks.
screen_text() {
  case "$HOST" in
    tmux) tmux_ capture-pane -t e2e -p | head -n 25 | sed 's/ *$//' ;;
    wineconsole) dump now && sed 's/ *$//' "$WORK/now.text" ;;
  esac
}

# The attribute byte (two hex digits) of the cell at COLUMN, ROW, as the
# console buffer holds it.
attribute_at() {
  dump colours || return 1
  sed -n "${2}p" "$WORK/colours.attr" | cut -c "$((2 * $1 - 1))-$((2 * $1))"
}

# Every background in the 80x25 screen, each once.
backgrounds() {
  dump colours || return 1
  head -n 25 "$WORK/colours.attr" | fold -w 2 | cut -c 1 | sort -u | paste -sd ' ' -
}

beeps() { grep -c -F 'Call KERNEL32.Beep(' "$RUN/relay" 2>/dev/null; }
right_beeps() { grep -c -F "$EXPECTED_BEEP" "$RUN/relay" 2>/dev/null; }

screen_is() { [ "$(screen_text)" == "$1" ]; }
screen_has() { screen_text | grep -qF -- "$1"; }
beeps_are() { [ "$(beeps)" == "$1" ]; }

expect_screen() {
  local what=$1 expected=$2
  wait_until "$WAIT_SECONDS" screen_is "$expected" || expect_eq "$what" "$(screen_text)" "$expected"
}

# Waits until the program waits for a key, which it does only once its
# first screen is shown and the console's modes are its own: a key typed
# before that may reach wine's console as typed text. The program's wait is
# on two handles (the console's input and its own wake-up) with no time
# limit; wine's console host waits on one.
expect_waiting_for_keys() {
  wait_until "$WAIT_SECONDS" grep -qE 'Call KERNEL32\.WaitForMultipleObjects\(00000002,[0-9a-f]+,00000000,ffffffff\)' \
    "$RUN/relay" || fail "the program never waited for a key"
}

attribute_is() { [ "$(attribute_at "$1" "$2")" == "$3" ]; }

# Waits until the cell at COLUMN, ROW has the attribute EXPECTED: a change
# of colours alone leaves the text as it was.
expect_attribute() {
  local what=$1 column=$2 row=$3 expected=$4
  wait_until "$WAIT_SECONDS" attribute_is "$column" "$row" "$expected" ||
    expect_eq "$what" "$(attribute_at "$column" "$row")" "$expected"
}

# Waits for exactly COUNT beeps, each Beep(1000, 200).
expect_beeps() {
  wait_until "$WAIT_SECONDS" beeps_are "$1"
  expect_eq "beeps" "$(beeps)" "$1"
  expect_eq "beeps of 1000 Hz for 200 ms" "$(right_beeps)" "$1"
}

# What the program did last, for a failure: its last waits, reads of the
# console's input and beeps, what its screen shows, and which window has
# the keyboard.
show_last_calls() {
  echo "    the program's last calls:"
  grep -E 'Beep|WaitForMultipleObjects|ReadConsoleInput|GetNumberOfConsoleInputEvents' "$RUN/relay" | tail -n 16 | sed 's/^/      /'
  echo "    its screen:"
  screen_text | sed 's/^/      |/'
  [ "$HOST" == wineconsole ] && echo "    the keyboard's window: $(xdotool getwindowfocus 2>/dev/null), the console's: $CONSOLE_WINDOW"
  return 0
}

# Waits for the program to end; checks its exit status and that the console
# has its modes, colours, cursor, sizes and title back; with "resized", the
# test changed the sizes itself, and they are left out.
expect_end() {
  local status=$1 left_out='^$'
  [ "${2:-}" == resized ] && left_out='^(buffer|window) '
  wait_until "$WAIT_SECONDS" test -s "$RUN/status" || { fail "the program did not end"; show_last_calls; return; }
  expect_eq "exit status" "$(cat "$RUN/status")" "$status"
  expect_eq "console state after the program" "$(grep -Ev "$left_out" "$RUN/after")" \
    "$(grep -Ev "$left_out" "$RUN/before")"
}

# Whether the console, once the program had ended, still showed the rows
# EXPECTED (blank rows left out), in order. A console with no row below
# the screen has scrolled it up by one for the cursor, so the first row may
# be gone.
expect_left_on_screen() {
  local what=$1 expected shown
  expected=$(echo "$2" | sed -n '2,$p' | sed '/^$/d')
  shown=$(sed 's/ *$//' "$RUN/final.text" | sed '/^$/d')
  [[ "$shown" == *"$expected"* ]] || fail "$what: [$expected] not in [$shown]"
}

test_case() {
  CURRENT_TEST="$HOST: $1"
  echo "--- $CURRENT_TEST"
}

fail() {
  echo "FAIL [$CURRENT_TEST]: $*" >&2
  FAILURES=$((FAILURES + 1))
}

expect_eq() {
  local what=$1 actual=$2 expected=$3
  [ "$actual" == "$expected" ] || fail "$what: expected [$expected], got [$actual]"
}

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
  fi
  echo "all passed"
}
