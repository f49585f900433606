# Helpers for end-to-end tests: the real binary in a tmux pane, driven by
# send-keys and read back with capture-pane. Each test file gets its own
# tmux server, so tests can run side by side.
#
# Usage: source e2e/lib.sh PATH_TO_PROGRESIJA

set -uo pipefail

PROGRAM=$(readlink -f "$1")
SOCKET="progresija-e2e-$$"
WORK=$(mktemp -d)
FAILURES=0
CURRENT_TEST=""

tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }

cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts a shell in a new pane of COLUMNS x ROWS that runs the program and
# then reports how it ended; the shell stays for the prompt to appear.
start_program() {
  local columns=$1 rows=$2
  tmux_ kill-server >/dev/null 2>&1
  rm -f "$WORK"/*
  # Without escape-time 0, tmux itself would hold every Esc back.
  tmux_ new-session -d -s e2e -x "$columns" -y "$rows" \
    "env -i PATH=/usr/bin:/bin TERM=screen PS1='$ ' bash --norc --noprofile -i"
  tmux_ set-option -g escape-time 0
  tmux_ set-option -g window-size manual
  tmux_ set-hook -g alert-bell "run-shell 'echo bell >> $WORK/bells'"
  wait_for_text '\$' 5 || fail "the shell did not start"
  tmux_ send-keys -t e2e "stty -a > $WORK/stty-before; $PROGRAM; echo \$? > $WORK/status; stty -a > $WORK/stty-after" Enter
}

send() { tmux_ send-keys -t e2e "$@"; }

# The pane as text, one line a row.
screen_text() { tmux_ capture-pane -t e2e -p; }
# The pane with its colours as escape sequences.
screen_colours() { tmux_ capture-pane -t e2e -p -e; }
# One row (1-based) of the pane as text.
row() { screen_text | sed -n "${1}p"; }

# Waits until the pane shows text matching the regular expression.
wait_for_text() {
  local pattern=$1 seconds=${2:-5} deadline
  deadline=$((SECONDS + seconds))
  while [ $SECONDS -le $deadline ]; do
    screen_text | grep -Eq -- "$pattern" && return 0
    sleep 0.05
  done
  return 1
}

# Waits until the program has ended (its exit status was written).
wait_for_exit() {
  local seconds=${1:-5} deadline
  deadline=$((SECONDS + seconds))
  while [ $SECONDS -le $deadline ]; do
    [ -s "$WORK/status" ] && [ -s "$WORK/stty-after" ] && return 0
    sleep 0.05
  done
  return 1
}

exit_status() { cat "$WORK/status" 2>/dev/null; }
bells() { [ -f "$WORK/bells" ] && wc -l < "$WORK/bells" || echo 0; }
program_pid() { pgrep -f "^$PROGRAM\$" | head -n 1; }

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
