#!/usr/bin/env bash
# The four formula screens in a real terminal: their worked examples typed
# as a user would, their colours, the beep after each, a mistake recovered
# and sums beyond the float range.
source "$(dirname "$0")/lib.sh" "$1"

gray=37/40
yellow=93/40

# Formula b shows its sum, then waits for one more key before its closing
# texts, which run on from the sum's row.
rows_of_b_before_the_extra_key() { example_screen b | sed '10s/^=25 .*/=25/'; }

# Waits for the screen's last text and the beep that follows it; the beep
# count must then be exactly BELLS.
expect_screen_end_and_beep() {
  local last_text=$1 bells=$2
  wait_for_text "$last_text" || fail "the screen did not finish with [$last_text]"
  wait_for_bells "$bells" || fail "no beep after the screen"
  expect_eq "bells" "$(bells)" "$bells"
}

expect_escape_ends_cleanly() {
  send Escape
  wait_for_exit || fail "the program did not end on Esc"
  expect_eq "exit status" "$(exit_status)" 0
  expect_same_terminal_modes
}

test_case "a, b and d worked examples, then a after d in yellow"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"

run_a_worked_example
expect_screen_end_and_beep "Press E key to continue" 1
expect_rows "a rows" 1 25 "$(example_screen a)"
expect_eq "a colours" "$(text_colours 1 25)" "$gray"

run_b_worked_example
wait_for_text "^=25 *$" || fail "no sum on formula b"
expect_rows "b rows before the extra key" 1 25 "$(rows_of_b_before_the_extra_key)"
sleep 0.3
expect_eq "no beep before the extra key" "$(bells)" 1
send x
expect_screen_end_and_beep "Press E key to continue" 2
expect_rows "b rows with the closing texts" 1 25 "$(example_screen b)"
expect_eq "b colours" "$(text_colours 1 25)" "$gray"

run_d_worked_example
expect_screen_end_and_beep "Press E key to back" 3
expect_rows "d rows" 1 25 "$(example_screen d)"
expect_eq "d header colour" "$(text_colours 1 1)" "$yellow"
expect_eq "d prompts and working keep the colour from before" "$(text_colours 2 25)" "$gray"

run_a_worked_example
expect_screen_end_and_beep "Press E key to continue" 4
expect_rows "a rows after d" 1 25 "$(example_screen a)"
expect_eq "a after d all yellow" "$(text_colours 1 25)" "$yellow"

expect_escape_ends_cleanly

test_case "c worked example, then a in yellow, then d with yellow prompts"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"

run_c_worked_example
expect_screen_end_and_beep "Press E key to back" 1
expect_rows "c rows" 1 25 "$(example_screen c)"
expect_eq "c header colour" "$(text_colours 1 1)" "$yellow"
expect_eq "c prompts and working keep the colour from before" "$(text_colours 2 25)" "$gray"

run_a_worked_example
expect_screen_end_and_beep "Press E key to continue" 2
expect_rows "a rows after c" 1 25 "$(example_screen a)"
expect_eq "a after c all yellow" "$(text_colours 1 25)" "$yellow"

# The colour from before d's set-up is now the yellow c left.
run_d_worked_example
expect_screen_end_and_beep "Press E key to back" 3
expect_rows "d rows after c" 1 25 "$(example_screen d)"
expect_eq "d all yellow after c" "$(text_colours 1 25)" "$yellow"

expect_escape_ends_cleanly

test_case "letters at a prompt are answered and the same prompt asked again"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"
send a
answer "    A1 = " 1
answer "    An = " abc
wait_for_text "^Tas nav skaitlis! Ievadiet velreiz\.$" || fail "no mistake message"
answer "    An = " 5
answer "    A[5]=" 9
expect_screen_end_and_beep "Press E key to continue" 1
expect_rows "rows with the mistake" 4 11 "$(example_screen "a with a mistake" | sed -n 4,14p)"
expect_escape_ends_cleanly

test_case "sums beyond the float range show inf, and the program goes on"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"

run_d 1 2 1e30
expect_screen_end_and_beep "Press E key to back" 1
expect_rows "d working with a power beyond the range" 8 4 "$(
  cat <<'ROWS'
S1e+30=1(inf-1):(2-1)=
=1*inf:1=
=inf:1=
=inf
ROWS
)"

run_a 3e38 2 3e38
expect_screen_end_and_beep "Press E key to continue" 2
expect_rows "a working with a sum beyond the range" 9 4 "$(
  cat <<'ROWS'
    S[2]=(3e+38+3e+38):2*2=
    =inf:2*2=
    =inf*2=
    =inf
ROWS
)"

run_a_worked_example
expect_screen_end_and_beep "Press E key to continue" 3
expect_rows "a worked example after the infinities" 1 25 "$(example_screen a)"

expect_escape_ends_cleanly

test_case "a Tab typed between numbers is one blank that separates them"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"
send a
answer "    A1 = " $'1\t5\t9'
expect_screen_end_and_beep "Press E key to continue" 1
expect_rows "a rows with Tabs" 4 7 "$(cat <<'ROWS'
    A1 = 1 5 9
    Ievadiet An:
    An =     Ievadiet A[5] vertibu:
    A[5]=    S[5]=(1+9):2*5=
    =10:2*5=
    =5*5=
    =25
ROWS
)"
expect_escape_ends_cleanly

finish
