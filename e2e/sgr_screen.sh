# shellcheck shell=bash
# Reads a screen dump in which colours are SGR sequences and every row is
# one line (tmux's capture-pane -e -N, xterm's print-immediate), given on
# standard input.
#
#   sgr_text              the rows without the sequences, trailing blanks left out
#   sgr_text_colours F L  "fg/bg" pairs of the text (not the blanks) of rows F to L
#   sgr_backgrounds       the background of every cell of the 80x25 screen, each once

SGR_AWK_COMMON='
  # fg is the colour shown: bold shows a base colour bright (90-97), as
  # terminals of 8 colours and xterm do.
  function apply(codes,    count, p, i, v) {
    count = split(codes, p, ";")
    if (count == 0) { base = 39; bg = 49; bold = 0 }
    for (i = 1; i <= count; i++) {
      v = p[i] + 0
      if (v == 0) { base = 39; bg = 49; bold = 0 }
      else if (v == 1 || v == 22) bold = (v == 1)
      else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) base = v
      else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) bg = v
      else if (v == 38 || v == 48) i += (p[i + 1] == 5 ? 2 : 4)
    }
    fg = (bold && base >= 30 && base <= 37) ? base + 60 : base
  }
  # Calls cell(ch) for each character of the line, with fg and bg set.
  function walk(line,    rest, k) {
    sub(/\r$/, "", line)
    while (line != "") {
      if (substr(line, 1, 2) == esc "[") {
        rest = substr(line, 3)
        k = match(rest, /[@-~]/)
        if (k == 0) return
        if (substr(rest, k, 1) == "m") apply(substr(rest, 1, k - 1))
        line = substr(rest, k + 1)
        continue
      }
      if (substr(line, 1, 2) == esc "#") { line = substr(line, 4); continue }  # DECSWL and the like
      if (substr(line, 1, 1) == esc) { line = substr(line, 3); continue }
      cell(substr(line, 1, 1))
      line = substr(line, 2)
    }
  }
  BEGIN { fg = 39; base = 39; bg = 49; bold = 0; esc = sprintf("%c", 27) }'

sgr_text() { sed 's/\x1b\[[0-9;?]*[@-~]//g; s/\x1b#[0-9]//g; s/\x1b.//g; s/\r$//; s/ *$//' | head -n 25; }

sgr_text_colours() {
  awk -v first="$1" -v last="$2" "$SGR_AWK_COMMON"'
    function cell(ch) { if (NR >= first && NR <= last && ch != " ") seen[fg "/" bg] = 1 }
    { walk($0) }
    END { for (pair in seen) print pair }' | sort | paste -sd ' ' -
}

sgr_backgrounds() {
  awk "$SGR_AWK_COMMON"'
    function cell(ch) { if (cells < 80) seen[bg] = 1; cells++ }
    NR <= 25 { cells = 0; walk($0); if (cells < 80) seen[49] = 1 }
    END { for (b in seen) print b }' | sort -n | paste -sd ' ' -
}
