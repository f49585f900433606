#!/usr/bin/env bash
# The Windows edition end to end under wine, in one of wine's two console
# hosts: the menu in both colour forms, the worked examples, a typing
# mistake, the beep, Esc and Ctrl-C, the title, a console too small and its
# size given back; in wineconsole, whose key events are exact, also a
# resize of the window, the grey keys and the keypad.
#
# Usage: console_test.sh tmux|wineconsole PROGRESIJA_EXE CONSOLE_PROBE_EXE
source "$(dirname "$0")/lib.sh" "$@"

light_gray=07
light_blue=09
yellow=0e

test_case "the menu in both colour forms, a beep, and Esc leaving the screen"
start_program
expect_screen "menu" "$(example_screen menu)"
expect_attribute "title" 35 1 "$light_gray"
expect_attribute "heading" 10 3 "$light_gray"
expect_attribute "key line" 3 5 "$light_gray"
expect_eq "backgrounds" "$(backgrounds)" "0"
# x beeps; the e typed right after it waits for the beep, then acts.
send_keys x e
expect_attribute "title after e" 35 1 "$light_blue"
expect_screen "menu in colour" "$(example_screen "menu in colour")"
expect_attribute "first heading after e" 10 3 "$yellow"
expect_attribute "second heading after e" 10 8 "$yellow"
expect_attribute "key line after e" 3 5 "$light_gray"
expect_eq "backgrounds after e" "$(backgrounds)" "0"
expect_beeps 1
send_keys Esc
expect_end 0
expect_left_on_screen "menu left in place" "$(example_screen "menu in colour")"

notice="progresija needs a window of 80x25 or more."

test_case "the console is titled progresija while the program runs, and given its title back"
start_program
expect_screen "menu" "$(example_screen menu)"
expect_eq "title" "$(console_title)" "progresija"
send_keys Esc
expect_end 0

test_case "a console 70 columns wide shows the notice and gets its size back"
start_program 70 25
expect_screen "notice" "$(printf '%s\nThis one is 70x25.' "$notice")"
send_keys Ctrl-C
expect_end 130

test_case "while the console is too small keys wait, and act once the screen shows"
start_program 70 25
expect_screen "notice" "$(printf '%s\nThis one is 70x25.' "$notice")"
send_keys x a
sleep 1
expect_eq "beeps at the notice" "$(beeps)" 0
expect_eq "the notice still, nothing else" "$(screen_text)" "$(printf '%s\nThis one is 70x25.' "$notice")"
resize_console 80 25
expect_beeps 1
wait_until "$WAIT_SECONDS" screen_has "Ievadiet A1:" || fail "the a typed at the notice did not start formula a"
send_keys Ctrl-C
expect_end 130 resized

if [ "$HOST" == wineconsole ]; then
  test_case "a window too small shows the notice alone until it is enlarged"
  start_program
  expect_screen "menu" "$(example_screen menu)"
  resize_window 400 200
  wait_until "$WAIT_SECONDS" screen_has "$notice" || fail "no notice"
  # Beside the window, where the buffer goes on, nothing of the menu stays.
  expect_eq "the notice alone" "$(screen_text | sed -E 's/^This one is [0-9]+x[0-9]+\.$/This one is .../')" \
    "$(printf '%s\nThis one is ...' "$notice")"
  resize_window 700 460
  expect_screen "menu after the resize" "$(example_screen menu)"
  send_keys Esc
  expect_end 0 resized

  test_case "a grey key beeps at the menu, and the keypad answers the prompts"
  start_program
  expect_screen "menu" "$(example_screen menu)"
  send_keys Up
  expect_beeps 1
  send_keys a KP_1 KP_Enter KP_5 KP_Enter KP_9 KP_Enter
  expect_screen "a typed on the keypad" "$(example_screen a)"
  expect_beeps 2
  send_keys Esc
  expect_end 0
fi

if [ "$HOST" == wineconsole ] && command -v setxkbmap >/dev/null && command -v xclip >/dev/null; then
  # The display resets its keymap when its last client leaves: xclip, serving
  # a selection, holds it while wine starts on the French layout. Wine gives
  # the keys its own guess at the layout cannot place (Shift with 2, 7, 9
  # and 0, é) scan codes from 0x60 up, with the right character.
  test_case "on a French layout é beeps at the menu, and every digit, typed with Shift, answers the prompt"
  echo layout | xclip -selection secondary -loops 1 2>/dev/null &
  holder=$!
  setxkbmap -display "$DISPLAY" fr
  start_program
  expect_screen "menu" "$(example_screen menu)"
  send_keys é
  expect_beeps 1
  send_keys a 1 2 3 4 5 6 7 8 9 0 Enter
  wait_until "$WAIT_SECONDS" screen_has "Ievadiet An:" || fail "no second prompt"
  expect_eq "the digits typed" "$(screen_text | sed -n 4p | sed 's/ *$//')" "    A1 = 1234567890"
  send_keys Ctrl-C
  expect_end 130
  setxkbmap -display "$DISPLAY" us
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
fi

while read -r name; do
  [ "$name" == menu ] || [ "$name" == "menu in colour" ] && continue
  test_case "worked example $name"
  start_program
  expect_screen "menu before $name" "$(example_screen menu)"
  mapfile -t keys < <(example_keys "$name")
  send_keys "${keys[@]}"
  expect_screen "$name" "$(example_screen "$name")"
  expect_beeps 1
  send_keys Esc
  expect_end 0
  expect_left_on_screen "$name left in place" "$(example_screen "$name")"
done < <(example_names)

test_case "a typing mistake answered and corrected"
start_program
expect_screen "menu" "$(example_screen menu)"
send_keys a 1 Enter a b c Enter
wait_until "$WAIT_SECONDS" screen_has "Tas nav skaitlis! Ievadiet velreiz." || fail "no mistake message"
send_keys 6 Backspace 5 Enter 9 Enter
wait_until "$WAIT_SECONDS" screen_has "Press E key to continue" || fail "the screen did not finish"
expect_eq "rows with the mistake" "$(screen_text | sed -n 4,15p)" "$(example_screen "a with a mistake" | sed -n 4,15p)"
expect_beeps 1
send_keys Esc
expect_end 0

test_case "a Tab typed between numbers is one blank that separates them"
start_program
expect_screen "menu" "$(example_screen menu)"
send_keys a 1 Tab 5 Tab 9 Enter
wait_until "$WAIT_SECONDS" screen_has "Press E key to continue" || fail "the screen did not finish"
expect_eq "the line typed" "$(screen_text | sed -n 4p | sed 's/ *$//')" "    A1 = 1 5 9"
expect_eq "the sum" "$(screen_text | sed -n 10p | sed 's/ *$//')" "    =25"
send_keys Esc
expect_end 0

# The first menu takes the console's colour when it is readable on black;
# black text (a light theme's) gives light gray.
for start in "12 02" "f0 07" "1e 0e"; do
  test_case "a console started in colour ${start% *} draws the first menu in ${start#* } on black"
  START_ATTRIBUTE=${start% *} start_program
  expect_screen "menu" "$(example_screen menu)"
  expect_attribute "title" 35 1 "${start#* }"
  expect_attribute "key line" 3 5 "${start#* }"
  send_keys Esc
  expect_end 0
done

test_case "Ctrl-C ends the program with the screen left and the console given back"
start_program
expect_screen "menu" "$(example_screen menu)"
expect_waiting_for_keys
send_keys e
expect_screen "menu in colour" "$(example_screen "menu in colour")"
expect_attribute "title after e" 35 1 "$light_blue"
send_keys Ctrl-C
expect_end 130
expect_left_on_screen "menu left in place" "$(example_screen "menu in colour")"
expect_beeps 0

if [ "$HOST" == tmux ]; then
  test_case "input and output that are not a console get a clear message"
  # Written in text mode, so the line ends in CR LF as Windows' lines do.
  message=$(WINEDEBUG=-all wine "$PROGRAM" </dev/null 2>&1 >/dev/null)
  status=$?
  message=${message%$'\r'}
  expect_eq "status" "$status" 2
  expect_eq "message" "$message" "progresija: standard input and output must be a console"
fi

finish
