# shellcheck shell=bash
# The checks every terminal emulator must pass, written against a small
# driver interface that each emulator's driver script defines:
#
#   drv_run [smkx]     starts the program afresh (after `tput smkx` when
#                      asked: the keypad in application mode)
#   drv_keys KEY...    types keys: a character, Enter, Space, Esc,
#                      Backspace, KP0..KP9, KPEnter, KPPeriod
#   drv_text           the 80x25 screen's rows, trailing blanks left out
#   drv_colours F L    "fg/bg" SGR pairs of the text in rows F to L, sorted
#   drv_backgrounds    the background SGR numbers of all cells, each once
#   drv_bells          bells rung since drv_run, or "?" where they cannot
#                      be seen
#   drv_status         the program's exit status, empty while it runs
#   drv_modes_same     true when the terminal's modes after the program are
#                      the ones before it
#   drv_esc_exit       types Esc and prints the milliseconds until the
#                      program ended
#   drv_resize C R     resizes the terminal to C columns and R rows
#
# Drivers that start the program from a script of their own run it as
# `program_command`, which traces it with strace in the Esc check when
# strace is there: `traced_esc_ms TRACE` then gives the time from the read
# that brought the Esc to the program's exit, without the time the key
# took to get there.
#
# Sourced after e2e/worked_examples.sh. Each check prints "PASS name" or
# "FAIL name: why" (or "SKIP name: why" for what cannot be seen in that
# emulator) and sets RESULT[name]; `run_checks` runs them all.

declare -A RESULT=()
CHECK_NAMES=(menu colours-after-e worked-examples keypad backspace shift-letter-beeps esc-exit sane-afterwards resize)
CHECK_WAIT=${CHECK_WAIT:-10}

# Polls COMMAND... until it succeeds or CHECK_WAIT seconds have passed.
eventually() {
  local deadline=$((SECONDS + CHECK_WAIT))
  while [ $SECONDS -le $deadline ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

screen_is() { [ "$(drv_text)" == "$1" ]; }
screen_has() {
  local text
  text=$(drv_text)
  grep -Eq -- "$1" <<< "$text"
}
bells_are() { [ "$(drv_bells)" == "$1" ]; }
has_ended() { [ -n "$(drv_status)" ]; }

# Types the keys of a worked example as the table lists them.
type_example() {
  local key
  while IFS= read -r key; do drv_keys "$key"; done < <(example_keys "$1")
}

record() {
  local name=$1 why=$2
  if [ -z "$why" ]; then
    RESULT[$name]=pass
    echo "PASS $name"
  else
    RESULT[$name]=FAIL
    echo "FAIL $name: $why"
  fi
}

start_at_menu() {
  drv_run "$@"
  eventually screen_has "Izvelieties formulu!"
}

check_menu() {
  start_at_menu || { record menu "no menu"; return; }
  eventually screen_is "$(example_screen menu)" || { record menu "menu rows differ"; return; }
  local colours backgrounds
  colours=$(drv_colours 1 25)
  backgrounds=$(drv_backgrounds)
  [ "$colours" == "37/40" ] || { record menu "text colours [$colours]"; return; }
  [ "$backgrounds" == "40" ] || { record menu "backgrounds [$backgrounds], not all black"; return; }
  record menu ""
}

check_colours_after_e() {
  start_at_menu || { record colours-after-e "no menu"; return; }
  drv_keys e
  eventually screen_is "$(example_screen "menu in colour")" || { record colours-after-e "rows differ"; return; }
  local title headings keys
  sleep 0.3
  title=$(drv_colours 1 1)
  headings="$(drv_colours 3 3) $(drv_colours 8 8)"
  keys="$(drv_colours 5 6) $(drv_colours 10 11)"
  [ "$title|$headings|$keys" == "94/40|93/40 93/40|37/40 37/40" ] ||
    { record colours-after-e "title [$title], headings [$headings], key lines [$keys]"; return; }
  [[ "$(drv_bells)" == [0?] ]] || { record colours-after-e "e beeped"; return; }
  record colours-after-e ""
}

# Every worked example in a freshly started program.
check_worked_examples() {
  local name why=""
  while IFS= read -r name; do
    start_at_menu || { why="no menu before $name"; break; }
    type_example "$name"
    if ! eventually screen_is "$(example_screen "$name")"; then
      why="screen $name differs: $(diff <(example_screen "$name") <(drv_text) | head -n 4 | tr '\n' '|')"
      break
    fi
  done < <(example_names)
  record worked-examples "$why"
}

# Formula a's worked example typed on the keypad in application mode.
check_keypad() {
  start_at_menu smkx || { record keypad "no menu"; return; }
  drv_keys a KP1 KPEnter KP5 KPEnter KP9 KPEnter
  eventually screen_is "$(example_screen a)" || { record keypad "formula a differs: $(drv_text | sed -n '4,12p' | tr '\n' '|')"; return; }
  record keypad ""
}

check_backspace() {
  start_at_menu || { record backspace "no menu"; return; }
  drv_keys a 7 Backspace 1 Enter 5 Enter 9 Enter
  eventually screen_is "$(example_screen a)" || { record backspace "formula a differs: $(drv_text | sed -n '4,12p' | tr '\n' '|')"; return; }
  record backspace ""
}

check_shift_letter_beeps() {
  start_at_menu || { record shift-letter-beeps "no menu"; return; }
  if [ "$(drv_bells)" == "?" ]; then
    RESULT[shift-letter-beeps]=skipped
    echo "SKIP shift-letter-beeps: this emulator's bell cannot be seen from outside"
    return
  fi
  drv_keys A
  eventually bells_are 1 || { record shift-letter-beeps "bells after Shift-A: $(drv_bells)"; return; }
  drv_keys B
  eventually bells_are 2 || { record shift-letter-beeps "bells after Shift-B: $(drv_bells)"; return; }
  eventually screen_is "$(example_screen menu)" || { record shift-letter-beeps "the menu changed"; return; }
  record shift-letter-beeps ""
}

TRACE_RUN=""
program_command() {
  if [ -n "$TRACE_RUN" ] && command -v strace >/dev/null 2>&1; then
    echo "strace -tt -e trace=read,exit_group -o $1 $PROGRAM"
  else
    echo "$PROGRAM"
  fi
}

traced_esc_ms() {
  [ -s "$1" ] || return 1
  awk '
    function seconds(stamp,    p) { split(stamp, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    / read\(0, "\\33/ { esc = seconds($1) }
    / exit_group\(/ { ended = seconds($1) }
    END { if (esc && ended) printf "%.1f\n", (ended - esc) * 1000; else exit 1 }' "$1"
}

# The last Esc check's figure, for the drivers to report.
export ESC_EXIT_MS=""
check_esc_exit() {
  TRACE_RUN=1
  start_at_menu || { TRACE_RUN=""; record esc-exit "no menu"; return; }
  TRACE_RUN=""
  sleep 0.5
  ESC_EXIT_MS=$(drv_esc_exit)
  eventually has_ended || { record esc-exit "the program did not end"; return; }
  [ "$(drv_status)" == 0 ] || { record esc-exit "exit status $(drv_status)"; return; }
  record esc-exit ""
}

check_sane_afterwards() {
  start_at_menu || { record sane-afterwards "no menu"; return; }
  drv_keys d 1 Enter 2 Enter 3 Enter
  eventually screen_has "Press E key to back" || { record sane-afterwards "formula d did not finish"; return; }
  sleep 0.3
  drv_keys Esc
  eventually has_ended || { record sane-afterwards "the program did not end"; return; }
  drv_modes_same || { record sane-afterwards "terminal modes changed"; return; }
  record sane-afterwards ""
}

check_resize() {
  start_at_menu || { record resize "no menu"; return; }
  drv_resize 60 20
  eventually screen_has "needs a terminal of 80x25" || { record resize "no notice at 60x20"; return; }
  # Keys typed at the notice wait for the screen: Esc does not end it unseen.
  drv_keys Esc
  sleep 0.5
  [ -z "$(drv_status)" ] || { record resize "Esc at the notice ended the program unseen"; return; }
  drv_resize 80 25
  eventually has_ended || { record resize "the Esc typed at the notice was not handled afterwards"; return; }
  # The last screen stays, moved up a row for the shell's prompt.
  eventually screen_has "Press D key" || { record resize "the menu did not come back"; return; }
  record resize ""
}

run_checks() {
  check_menu
  check_colours_after_e
  check_worked_examples
  check_keypad
  check_backspace
  check_shift_letter_beeps
  check_esc_exit
  check_sane_afterwards
  check_resize
}

# True when every check passed.
all_passed() {
  local name
  for name in "${CHECK_NAMES[@]}"; do [[ "${RESULT[$name]:-}" == @(pass|skipped) ]] || return 1; done
}
