#!/usr/bin/env bash
# Prints how many bytes the program writes for its first frame, the menu, in
# an 80x25 tmux pane whose programs are told TERM (tmux's pipe-pane sees
# exactly what the program writes).
#
# Usage: first_paint_bytes.sh PROGRAM TERM
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh" "$1"
start_shell 80 25
echo "sleep 0.5; TERM=$2 $PROGRAM" > "$WORK/inner.sh"
send "bash $WORK/inner.sh" Enter
sleep 0.3
tmux_ pipe-pane -t e2e -o "cat > $WORK/frame"
wait_for_text "Press D key" || { echo "no menu" >&2; exit 1; }
sleep 0.5
tmux_ pipe-pane -t e2e
send Escape
wait_for_text '\$ *$' >/dev/null
wc -c < "$WORK/frame"
