#!/usr/bin/env bash
# The program frame in a real terminal: the menu, e, a beep, Esc, sizes.
source "$(dirname "$0")/lib.sh" "$1"

menu_rows() { example_screen menu | head -n 11; }

test_case "the menu on an 80x25 terminal, e, a beep and Esc"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"
expect_rows "menu rows" 1 11 "$(menu_rows)"
colours=$(screen_colours | head -n 3)
expect_eq "title colour" "$(text_colours 1 1)" "37/40"
expect_contains "black background" "$colours" $'\e[40m'

send e
wait_for_text "Izvelieties" && sleep 0.2
# TERM=screen has 8 colours: the bright ones come as bold, which shows them
# bright.
expect_eq "title in light blue" "$(text_colours 1 1)" "94/40"
expect_eq "heading in yellow" "$(text_colours 3 3)" "93/40"
expect_eq "second heading in yellow" "$(text_colours 8 8)" "93/40"
expect_rows "menu rows after e" 1 25 "$(example_screen "menu in colour")"
expect_eq "bells after e" "$(bells)" 0

send x
sleep 0.5
expect_eq "bells after x" "$(bells)" 1
send A
sleep 0.5
expect_eq "bells after a shifted A" "$(bells)" 2
expect_rows "menu unchanged by unknown keys" 1 11 "$(menu_rows)"

scrolled_out=$(tmux_ display-message -p -t e2e '#{history_size}')
send Escape
wait_for_exit || fail "the program did not end on Esc"
expect_eq "exit status" "$(exit_status)" 0
expect_same_terminal_modes
wait_for_text '^\$ ?$' || fail "no shell prompt after the program"
# The 25-row pane has no row below the screen: the prompt comes below the
# menu's last row of text, and every row stays in view.
expect_rows "menu still shown, the title on row 1" 1 11 "$(menu_rows)"
expect_eq "prompt on the row below the menu's last text" "$(row 12 | sed 's/ *$//')" '$'
expect_eq "rows scrolled out of view" "$(tmux_ display-message -p -t e2e '#{history_size}')" "$scrolled_out"
expect_eq "bells after Esc" "$(bells)" 2

test_case "a 100x40 terminal shows the screen at the top-left"
start_program 100 40
wait_for_text "Izvelieties formulu!" || fail "no menu"
expect_rows "menu rows" 1 11 "$(menu_rows)"
expect_eq "rows below the screen" "$(screen_text | sed -n '12,40p' | tr -d ' \n')" ""
expect_contains "black inside the screen" "$(screen_colours | head -n 11)" $'\e[40m'
send Escape
wait_for_exit || fail "the program did not end on Esc"
wait_for_text '^\$ ?$' || fail "no shell prompt"
expect_eq "prompt on the row below the screen" "$(row 26 | sed 's/ *$//')" '$'
expect_eq "title still on row 1" "$(row 1 | sed 's/ *$//')" "$(menu_rows | head -n 1)"
expect_same_terminal_modes

test_case "shrinking below 80x25 shows a notice, growing brings the screen back"
start_program 80 25
wait_for_text "Izvelieties formulu!" || fail "no menu"
tmux_ resize-window -t e2e -x 60 -y 20
wait_for_text "needs a terminal of 80x25" || fail "no notice on a small terminal"
tmux_ resize-window -t e2e -x 80 -y 25
wait_for_text "Izvelieties formulu!" || fail "the menu did not come back"
expect_rows "menu rows after the resize" 1 11 "$(menu_rows)"
send Escape
wait_for_exit || fail "the program did not end on Esc"
expect_same_terminal_modes

# tmux answers the foreground question (OSC 10) with the pane's own
# foreground; TERM=screen has 8 colours, so green is SGR 32.
for pane in "green 32/40" "black 37/40" "brightyellow 93/40"; do
  colour=${pane% *}
  test_case "the first menu in the pane's foreground $colour: ${pane#* }"
  start_shell 80 25
  tmux_ set-option -w -t e2e window-style "fg=$colour"
  send "stty -a > $WORK/stty-before; $PROGRAM; echo \$? > $WORK/status; stty -a > $WORK/stty-after" Enter
  wait_for_text "Izvelieties formulu!" || fail "no menu"
  expect_eq "the first menu's colours" "$(text_colours 1 11)" "${pane#* }"
  send Escape
  wait_for_exit || fail "the program did not end on Esc"
done

test_case "standard input that is not a terminal gets a clear message"
message=$("$PROGRAM" < /dev/null 2>&1 >/dev/null)
status=$?
expect_eq "status" "$status" 2
expect_eq "message" "$message" "progresija: standard input and output must be a terminal"

finish
