#!/usr/bin/env bash
# What can happen to the program from outside while it runs in a real
# terminal: signals, Ctrl-C, Ctrl-Z and fg, the pane closed, the terminal
# shrunk and grown again, and a long paste.
source "$(dirname "$0")/lib.sh" "$1"

formula_a_heading() {
  cat <<'ROWS'
          Formula -  Sn = ( A1 + An ) : 2 * n

  Ievadiet A1:
ROWS
}

# Rows 9 to 12 of formula a once 12 was typed, then 3, 5 and 7.
a_working_for_123_and_7() {
  cat <<'ROWS'
    S[5]=(123+7):2*5=
    =130:2*5=
    =65*5=
    =325
ROWS
}

title_in_light_blue() { [ "$(text_colours 1 1)" == "94/40" ]; }

# Starts the program, opens formula a and types TYPED (no Enter) at its
# first prompt.
open_a_and_type() {
  wait_for_text "Izvelieties formulu!" || fail "no menu"
  send a
  wait_for_prompt "    A1 = " || fail "no first prompt"
  send -l "$1"
  wait_for_rows 1 4 "$(formula_a_heading)
    A1 = $1" || fail "the typed text [$1] is not shown"
}

# Checks the program really took the terminal over, so that finding the
# modes unchanged afterwards means they were put back.
expect_raw_modes() {
  local modes
  modes=$(pane_modes)
  expect_contains "modes while running" "$modes" "-icanon"
  expect_contains "modes while running" "$modes" "-echo "
}

expect_ended_with() {
  local status=$1
  wait_for_exit || { fail "the program did not end"; return; }
  expect_eq "exit status" "$(exit_status)" "$status"
  expect_same_terminal_modes
  wait_for_text '^\$ ?$' || fail "no shell prompt after the program"
}

# Waits until the process PID is no longer listed by pgrep.
wait_for_process_gone() {
  local pid=$1 seconds=$2 deadline
  deadline=$(($(date +%s%N) + seconds * 1000000000))
  while [ "$(date +%s%N)" -le $deadline ]; do
    pgrep -f "^$PROGRAM\$" | grep -qx "$pid" || return 0
    sleep 0.02
  done
  return 1
}

signals_and_statuses=("TERM 143" "HUP 129" "INT 130")

for entry in "${signals_and_statuses[@]}"; do
  read -r signal status <<<"$entry"

  test_case "SIG$signal at a number prompt ends with $status and the modes restored"
  start_program 80 25
  open_a_and_type 12
  expect_raw_modes
  pid=$(wait_for_program_pid) || fail "no program process"
  kill -s "$signal" "$pid"
  expect_ended_with "$status"

  # The beep outside a Linux console is a bell written with the screen's
  # last frame, followed by a 200 ms pause in the key loop. The signal is
  # sent as soon as that frame shows, which lands in the pause or right
  # after it, when the loop waits for the next key.
  test_case "SIG$signal as a screen finishes with its beep ends with $status"
  start_program 80 25
  wait_for_text "Izvelieties formulu!" || fail "no menu"
  pid=$(wait_for_program_pid) || fail "no program process"
  send a
  answer "    A1 = " 1
  answer "    An = " 5
  answer "    A[5]=" 9
  wait_for_text "Press E key to continue" || fail "the screen did not finish"
  kill -s "$signal" "$pid"
  expect_ended_with "$status"
  expect_eq "the sum was shown" "$(screen_text | grep -c '^    =25 *$')" 1
done

test_case "Ctrl-C typed at a number prompt ends with 130 and the modes restored"
start_program 80 25
open_a_and_type 12
expect_raw_modes
send C-c
expect_ended_with 130

test_case "Ctrl-Z at a prompt gives the shell cooked modes; fg brings the screen and its text back"
start_program_as_job 80 25
open_a_and_type 12
send C-z
wait_for_text "Stopped" || fail "the program did not stop"
wait_for_text '^\$ ?$' || fail "no shell prompt while stopped"
send "stty -a > $WORK/stty-stopped.part; mv $WORK/stty-stopped.part $WORK/stty-stopped" Enter
wait_until "$WAIT_SECONDS" test -s "$WORK/stty-stopped" || fail "the shell did not run stty while the program was stopped"
if ! diff -q "$WORK/stty-before" "$WORK/stty-stopped" >/dev/null 2>&1; then
  fail "modes while stopped differ: $(diff "$WORK/stty-before" "$WORK/stty-stopped" | head -5)"
fi
finish_job
expect_rows "the screen and its typed text back after fg, nothing of the shell left" 1 25 "$(formula_a_heading)
    A1 = 12"
expect_raw_modes
type_line 3
answer "    An = " 5
answer "    A[5]=" 7
wait_for_text "Press E key to continue" || fail "keys after fg did not work"
expect_rows "the sum of the resumed screen" 9 4 "$(a_working_for_123_and_7)"
send Escape
expect_ended_with 0

test_case "SIGTSTP at the menu stops the program; fg brings the menu back"
start_program_as_job 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"
pid=$(wait_for_program_pid) || fail "no program process"
# The first frame is drawn from a blank screen, top to bottom.
wait_for_text "Press D key" || fail "the menu is not complete"
menu=$(screen_rows 1 25)
kill -s TSTP "$pid"
wait_for_text "Stopped" || fail "the program did not stop"
finish_job
expect_rows "the menu back after fg, nothing of the shell left" 1 25 "$menu"
send e
wait_until "$WAIT_SECONDS" title_in_light_blue || fail "e after fg did not redraw the menu in colour"
send Escape
expect_ended_with 0

# bash's kill sends a stopped job SIGCONT after SIGTERM, so that it can end:
# continued in the background, the program must end at once, not take the
# terminal back (which would stop it again, "Stopped (tty output)").
test_case "kill %1 of a stopped job ends it at once, without touching the terminal"
start_program_as_job 80 25
wait_for_text "Press D key" || fail "no menu"
pid=$(wait_for_program_pid) || fail "no program process"
send C-z
wait_for_text "Stopped" || fail "the program did not stop"
wait_for_text '^\$ ?$' || fail "no shell prompt while stopped"
send "kill %1; sleep 0.5; jobs > $WORK/jobs.part; mv $WORK/jobs.part $WORK/jobs" Enter
wait_for_process_gone "$pid" 2 || fail "the job did not end"
wait_until "$WAIT_SECONDS" test -e "$WORK/jobs" || fail "the shell did not list its jobs"
expect_eq "jobs left after kill %1" "$(grep -c Stopped "$WORK/jobs")" 0
screen_text | grep -q "tty output" && fail "the program stopped again for the terminal"
send "stty -a > $WORK/stty-after" Enter
wait_until "$WAIT_SECONDS" test -s "$WORK/stty-after" || fail "the shell did not run stty"
expect_same_terminal_modes

job_stopped() { ps -o stat= -p "$1" | grep -q '^T'; }

# Continued in the background the program leaves the terminal to the
# shell, stopping again as a job that needs it does, until fg.
test_case "bg of a stopped job leaves the terminal to the shell until fg"
start_program_as_job 80 25
wait_for_text "Press D key" || fail "no menu"
pid=$(wait_for_program_pid) || fail "no program process"
menu=$(screen_rows 1 25)
send C-z
wait_for_text "Stopped" || fail "the program did not stop"
wait_for_text '^\$ ?$' || fail "no shell prompt while stopped"
send "clear; bg" Enter
wait_until "$WAIT_SECONDS" job_stopped "$pid" || fail "the job in the background did not stop for the terminal"
send "stty -a > $WORK/stty-stopped" Enter
wait_until "$WAIT_SECONDS" test -s "$WORK/stty-stopped" || fail "the shell did not run stty"
if ! diff -q "$WORK/stty-before" "$WORK/stty-stopped" >/dev/null 2>&1; then
  fail "modes with the job in the background differ: $(diff "$WORK/stty-before" "$WORK/stty-stopped" | head -5)"
fi
screen_text | grep -q "Izvelieties formulu!" && fail "the job drew on the terminal from the background"
send Enter
wait_for_text "Stopped" || fail "the shell did not report the job stopped again"
finish_job
expect_rows "the menu back after fg" 1 25 "$menu"
send Escape
expect_ended_with 0

for closing in kill-pane kill-window; do
  test_case "$closing while the program waits at a prompt: the program goes at once"
  start_program 80 25
  open_a_and_type 4
  pid=$(wait_for_program_pid) || fail "no program process"
  tmux_ "$closing" -t e2e
  if ! wait_for_process_gone "$pid" 1; then
    fail "the program is still running a second after $closing: $(ps -o pid,stat,pcpu,args -p "$pid" | tail -n 1)"
    kill -s KILL "$pid" 2>/dev/null
  fi
done

test_case "shrinking below 80x25 at a prompt and growing back keeps the typed text"
start_program 80 25
open_a_and_type 12
tmux_ resize-window -t e2e -x 60 -y 20
wait_for_text "needs a terminal of 80x25" || fail "no notice on a small terminal"
expect_rows "the notice alone" 1 20 "progresija needs a terminal of 80x25 or more.
This one is 60x20."
tmux_ resize-window -t e2e -x 80 -y 25
expect_rows "the screen and its typed text back after growing" 1 25 "$(formula_a_heading)
    A1 = 12"
type_line 3
answer "    An = " 5
answer "    A[5]=" 7
wait_for_text "Press E key to continue" || fail "the screen did not finish"
expect_rows "the sum after the resize" 9 4 "$(a_working_for_123_and_7)"
send Escape
expect_ended_with 0

test_case "pastes of 10,000 characters at the prompts keep a line's first 255, with keys typed behind them"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"
send a
wait_for_prompt "    A1 = " || fail "no first prompt"
head -c 10000 /dev/zero | tr '\0' '9' > "$WORK/digits"
tmux_ load-buffer -b digits "$WORK/digits"
tmux_ paste-buffer -b digits -t e2e
send Enter
# A line holds 255 characters, as PC line input does; 255 nines make one
# number beyond the float range, taken as the largest float.
wait_for_prompt "    An = " || fail "no second prompt after the pasted digits"
for ((k = 0; k < 5000; k++)); do printf 'x1'; done > "$WORK/letters"
tmux_ load-buffer -b letters "$WORK/letters"
tmux_ paste-buffer -b letters -t e2e
# Sent right behind the paste, without waiting for the program to take it.
send Enter
type_line 2
type_line 0
wait_for_text "Press E key to continue" || fail "the screen did not finish after the pastes"
# Half the largest float is 17014117.3 * 10^31: the writing rules cut its
# eighth digit rather than round it (as 12345678848 gives 1.234567e+10).
# Each line shows its first 255 characters, the prompt's 9 and 71 more on
# its row and then two full rows and 24: nothing beyond them was echoed.
nines_row=$(printf '9%.0s' {1..80})
letters_row=$(printf '1x%.0s' {1..40})
expect_rows "rows after the pastes" 1 23 "$(
  cat <<ROWS
          Formula -  Sn = ( A1 + An ) : 2 * n

  Ievadiet A1:
    A1 = ${nines_row:0:71}
$nines_row
$nines_row
${nines_row:0:24}
    Ievadiet An:
    An = $(printf 'x1%.0s' {1..35})x
$letters_row
$letters_row
${letters_row:0:24}
Tas nav skaitlis! Ievadiet velreiz.
    An = 2
    Ievadiet A[2] vertibu:
    A[2]=0
    S[2]=(3.402823e+38+0):2*2=
    =3.402823e+38:2*2=
    =1.701411e+38*2=
    =3.402823e+38


        Press escape to exit            Press E key to continue
ROWS
)"
# One bell for each line that was cut, then the beep after the screen.
wait_for_bells 3 || fail "expected two line bells and the beep, heard $(bells)"
sleep 0.3
expect_eq "bells" "$(bells)" 3
send Escape
expect_ended_with 0

finish
