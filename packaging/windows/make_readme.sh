#!/usr/bin/env bash
# Writes the Windows zip's README.txt to standard output: a title with the
# version, then README.txt.in, which tells how to start the program on
# Windows, with the README's
# sections on the menu, the keys, the worked sessions, typing numbers and
# what the numbers mean put in at @SECTIONS@, as plain text. Lines end in
# LF here; the release turns them into CRLF.
#
# Usage: make_readme.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2

# The README's sections that hold for every edition, in their order there.
sections='The menu|Keys|Worked sessions|Typing numbers|What the numbers on the screen mean'

# One paragraph at a time: a "## " heading starts or stops the taking, and
# the paragraph on the terminal's signals and job control is left out, as
# Windows has neither. Headings become underlined titles and `code` becomes
# "code".
readme_sections() {
  awk -v wanted="$sections" '
    BEGIN { RS = ""; ORS = "\n\n"; count = split(wanted, names, "|"); for (i = 1; i <= count; i++) keep[names[i]] = 1 }
    /^## / { title = substr($0, 4); sub(/\n.*/, "", title); taking = (title in keep) }
    !taking || /^Ctrl-C \(or SIGINT/ { next }
    /^##+ / {
      level = index($0, " ") - 1; title = substr($0, level + 2)
      line = title; gsub(/./, level == 2 ? "-" : "~", line)
      $0 = title "\n" line
    }
    { gsub(/`/, "\""); print }
  ' "$source_dir/README.md"
}

title="progresija $version for Windows"
echo "$title"
echo "${title//?/=}"
echo
while IFS= read -r line; do
  if [ "$line" = "@SECTIONS@" ]; then readme_sections; else printf '%s\n' "$line"; fi
done <"$(dirname "$0")/README.txt.in"
