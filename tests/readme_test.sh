#!/usr/bin/env bash
# Checks that the README shows the worked sessions as the program shows
# them: for the menu and each formula, the keys typed and the resulting
# screen, drawn from the table of worked examples that the program's own
# tests check, must appear in the README block for block.
#
# Usage: readme_test.sh [--print]   (--print writes the blocks instead)
set -uo pipefail
source "$(dirname "$0")/../e2e/worked_examples.sh"
readme=$(dirname "$0")/../README.md
SCREENS=(menu a b c d)
WIDTH=80

# NAME's block as the README shows it, indented as Markdown code: a line
# naming the keys (none for the menu), then the screen in a frame down to
# its last row that is not blank.
readme_block() {
  local name=$1 keys border
  keys=$(example_keys "$name" | xargs)
  border="+$(printf '%*s' "$WIDTH" '' | tr ' ' '-')+"
  [ -n "$keys" ] && echo "    keys: $keys"
  echo "    $border"
  example_screen "$name" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' |
    while IFS= read -r line; do printf '    |%-*s|\n' "$WIDTH" "$line"; done
  echo "    $border"
}

if [ "${1:-}" = --print ]; then
  for name in "${SCREENS[@]}"; do echo "== $name"; readme_block "$name"; done
  exit 0
fi

text=$(cat "$readme")
failures=0
for name in "${SCREENS[@]}"; do
  block=$(readme_block "$name")
  if [[ $text != *"$block"* ]]; then
    echo "FAIL: the README does not show the worked session '$name' as:"
    echo "$block"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "README: ${#SCREENS[@]} worked sessions as the program shows them"
[ "$failures" -eq 0 ]
