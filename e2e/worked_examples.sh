# shellcheck shell=bash
# Reads the table of worked examples that every edition must show
# (examples/worked_examples.txt), for end-to-end drivers of any kind.
#
#   example_names          each screen's name, one a line
#   example_keys NAME      its keys, one a line: a character, Enter, Space or Esc
#   example_screen NAME    its 25 rows, blank ones empty, no trailing blanks

WORKED_EXAMPLES="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/examples/worked_examples.txt"
EXAMPLE_ROWS=25

example_names() { sed -n 's/^screen //p' "$WORKED_EXAMPLES"; }

# The block of NAME: its lines from "keys" up to the next blank line.
example_block() {
  awk -v name="$1" '
    $0 == "screen " name { inside = 1; next }
    inside && /^$/ { exit }
    inside { print }' "$WORKED_EXAMPLES"
}

example_keys() {
  example_block "$1" | sed -n 's/^keys *//p' | tr ' ' '\n' | sed '/^$/d'
}

example_screen() {
  example_block "$1" | awk -v rows="$EXAMPLE_ROWS" '
    match($0, /^[0-9]+\|/) { text[substr($0, 1, RLENGTH - 1) + 0] = substr($0, RLENGTH + 1) }
    END { for (row = 1; row <= rows; row++) print text[row] }'
}
