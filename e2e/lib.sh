# shellcheck shell=bash
# Helpers for end-to-end tests: the real binary in a tmux pane, driven by
# send-keys and read back with capture-pane. Each test file gets its own
# tmux server, so tests can run side by side.
#
# Usage: source e2e/lib.sh PATH_TO_PROGRESIJA

set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/worked_examples.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
source "$(dirname "${BASH_SOURCE[0]}")/sgr_screen.sh"

PROGRAM=$(readlink -f "$1")
SERVERS_STARTED=0
SOCKET="progresija-e2e-$$-0"
WORK=$(mktemp -d)
# The servers' sockets go in a directory of this run's own, removed with it,
# so no run leaves socket files behind in /tmp.
SOCKETS=$(mktemp -d)
export TMUX_TMPDIR=$SOCKETS
FAILURES=0
CURRENT_TEST=""
# How long a wait lasts unless told otherwise; a slow run (under valgrind)
# sets a longer one before sourcing this file.
WAIT_SECONDS=${WAIT_SECONDS:-10}

tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }

cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  rm -rf "$WORK" "$SOCKETS"
}
trap cleanup EXIT
# Killed, the script runs no trap: every server it started goes all the same.
after_this_script "for socket in $SOCKETS/*/*; do tmux -S \"\$socket\" kill-server; done; rm -rf $WORK $SOCKETS"

# Starts a server with one pane of COLUMNS x ROWS running an interactive
# shell, and waits for its prompt.
start_shell() {
  local columns=$1 rows=$2
  tmux_ kill-server >/dev/null 2>&1
  # A fresh socket each time: a server still shutting down removes its
  # socket on the way out, which would take a new server's socket with it.
  SERVERS_STARTED=$((SERVERS_STARTED + 1))
  SOCKET="progresija-e2e-$$-$SERVERS_STARTED"
  rm -f "$WORK"/*
  # Without escape-time 0, tmux itself would hold every Esc back.
  tmux_ new-session -d -s e2e -x "$columns" -y "$rows" \
    "env -i PATH=/usr/bin:/bin TERM=screen PS1='$ ' bash --norc --noprofile -i"
  tmux_ set-option -g escape-time 0
  tmux_ set-option -g window-size manual
  tmux_ set-hook -g alert-bell "run-shell 'echo bell >> $WORK/bells'"
  wait_for_text '\$' || fail "the shell did not start"
}

# Starts a shell in a new pane of COLUMNS x ROWS that runs the program and
# then reports how it ended; the shell stays for the prompt to appear.
# COMMAND (the program by default) is what the shell runs.
start_program() {
  local command=${3:-$PROGRAM}
  start_shell "$1" "$2"
  send "stty -a > $WORK/stty-before; $command; echo \$? > $WORK/status; stty -a > $WORK/stty-after" Enter
}

# Like start_program, but the program is the only command on the shell's
# line, so that when it is stopped the shell has nothing more to run and
# waits at its prompt; finish_job brings it back with fg.
start_program_as_job() {
  start_shell "$1" "$2"
  send "stty -a > $WORK/stty-before; $PROGRAM" Enter
}

finish_job() {
  send "fg; echo \$? > $WORK/status; stty -a > $WORK/stty-after" Enter
}

send() { tmux_ send-keys -t e2e "$@"; }

# The pane as text, one line a row.
screen_text() { tmux_ capture-pane -t e2e -p; }
# The pane with its colours as escape sequences.
screen_colours() { tmux_ capture-pane -t e2e -p -e; }
# One row (1-based) of the pane as text.
row() { screen_text | sed -n "${1}p"; }

# COUNT rows from row FIRST, each without its trailing blanks.
screen_rows() { screen_text | sed -n "${1},$(($1 + $2 - 1))p" | sed 's/ *$//'; }

# The colours the text (not the blanks) of rows FIRST to LAST is shown in,
# as "foreground/background" SGR numbers, each pair once, sorted: for
# example "37/40 93/40". capture-pane -e carries its colours from row to row.
text_colours() { screen_colours | sgr_text_colours "$1" "$2"; }

rows_read() { [ "$(screen_rows "$1" "$2")" == "$3" ]; }

# Waits until COUNT rows from row FIRST, without their trailing blanks,
# read EXPECTED (one text a row; blank rows at its end may be left out).
# A frame can reach the pane in pieces, so rows are waited for, not read
# once.
wait_for_rows() { wait_until "${4:-$WAIT_SECONDS}" rows_read "$1" "$2" "$3"; }

# Like wait_for_rows, but a check: WHAT is named with the difference.
expect_rows() {
  local what=$1 first=$2 count=$3 expected=$4
  wait_for_rows "$first" "$count" "$expected" ||
    expect_eq "$what" "$(screen_rows "$first" "$count")" "$expected"
}

# Whether the cursor stands right after PROMPT at the start of its row,
# with nothing typed yet: the program is asking for a number.
at_prompt() {
  local prompt=$1 position x y
  position=$(tmux_ display-message -p -t e2e '#{cursor_x} #{cursor_y}')
  x=${position% *}
  y=${position#* }
  [ "$x" == "${#prompt}" ] &&
    [ "$(tmux_ capture-pane -t e2e -p -S "$y" -E "$y" | sed 's/ *$//')" == "$(echo "$prompt" | sed 's/ *$//')" ]
}

wait_for_prompt() { wait_until "${2:-$WAIT_SECONDS}" at_prompt "$1"; }

# Types TEXT and Enter, as a user answering a prompt.
type_line() {
  send -l "$1"
  send Enter
}

# Waits for PROMPT, then answers it with TEXT and Enter.
answer() {
  wait_for_prompt "$1" || fail "no prompt [$1]"
  type_line "$2"
}

# Open a formula screen and type its numbers at its prompts, as a user
# would: run_a A1 An VALUE, run_d B1 q n, or each screen's worked example.
run_a() {
  send a
  answer "    A1 = " "$1"
  answer "    An = " "$2"
  answer "    A[$2]=" "$3"
}

run_a_worked_example() { run_a 1 5 9; }

run_b_worked_example() {
  send b
  answer "A1 = " 1
  answer "n = " 5
  answer "d=" 2
}

run_c_worked_example() {
  send c
  answer "A1 = " 1
  answer "q = " 2
  answer "n = " 3
  answer "A[3]=" 4
}

run_d() {
  send d
  answer "A1 = " "$1"
  answer "q = " "$2"
  answer "n = " "$3"
}

run_d_worked_example() { run_d 1 2 3; }

bells_at_least() { [ "$(bells)" -ge "$1" ]; }

# Waits until at least COUNT bells have rung in the pane.
wait_for_bells() { wait_until "${2:-$WAIT_SECONDS}" bells_at_least "$1"; }

# Waits until the pane shows text matching the regular expression.
wait_for_text() {
  local pattern=$1 seconds=${2:-$WAIT_SECONDS} deadline
  deadline=$((SECONDS + seconds))
  while [ $SECONDS -le $deadline ]; do
    screen_text | grep -Eq -- "$pattern" && return 0
    sleep 0.05
  done
  return 1
}

# Waits until the program has ended (its exit status was written).
wait_for_exit() {
  local seconds=${1:-$WAIT_SECONDS} deadline
  deadline=$((SECONDS + seconds))
  while [ $SECONDS -le $deadline ]; do
    [ -s "$WORK/status" ] && [ -s "$WORK/stty-after" ] && return 0
    sleep 0.05
  done
  return 1
}

exit_status() { cat "$WORK/status" 2>/dev/null; }
bells() { [ -f "$WORK/bells" ] && wc -l < "$WORK/bells" || echo 0; }
# The program started by this file's pane shell: other test files may run
# the same binary at the same time.
shell_pid() { tmux_ display-message -p -t e2e '#{pane_pid}'; }
program_pid() { pgrep -P "$(shell_pid)" -f "^$PROGRAM\$" | head -n 1; }
# Waits until the program is running in the pane and prints its pid.
wait_for_program_pid() {
  local seconds=${1:-$WAIT_SECONDS} deadline pid
  deadline=$((SECONDS + seconds))
  while [ $SECONDS -le $deadline ]; do
    pid=$(program_pid)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.05
  done
  return 1
}
# The terminal modes of the pane right now, as `stty -a` prints them.
pane_modes() { stty -a -F "$(tmux_ display-message -p -t e2e '#{pane_tty}')"; }

test_case() {
  CURRENT_TEST=$1
  echo "--- $CURRENT_TEST"
}

fail() {
  echo "FAIL [$CURRENT_TEST]: $*" >&2
  echo "    pane was:" >&2
  screen_text 2>/dev/null | sed 's/^/    |/' >&2
  FAILURES=$((FAILURES + 1))
}

expect_eq() {
  local what=$1 actual=$2 expected=$3
  [ "$actual" == "$expected" ] || fail "$what: expected [$expected], got [$actual]"
}

expect_contains() {
  local what=$1 haystack=$2 needle=$3
  [[ "$haystack" == *"$needle"* ]] || fail "$what: [$needle] not found"
}

expect_same_terminal_modes() {
  if ! diff -q "$WORK/stty-before" "$WORK/stty-after" >/dev/null 2>&1; then
    fail "terminal modes differ after the program: $(diff "$WORK/stty-before" "$WORK/stty-after" | head -5)"
  fi
}

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
  fi
  echo "all passed"
}
