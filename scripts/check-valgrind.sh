#!/usr/bin/env bash
# Runs one session of all four formulas in a tmux pane with the program
# under valgrind's memcheck, then prints the error and leak summary.
# Exits non-zero on any memory error or leak of any kind.
#
# Usage: bash scripts/check-valgrind.sh [PATH_TO_PROGRESIJA]
# Without a path it builds a RelWithDebInfo binary in build-e2e/valgrind.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ge 1 ]; then
  program=$(readlink -f "$1")
else
  build="$root/build-e2e/valgrind"
  nice -n 10 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPROGRESIJA_TESTS=OFF -DPROGRESIJA_BENCHMARKS=OFF >/dev/null || exit 1
  nice -n 10 ninja -C "$build" progresija >/dev/null || exit 1
  program="$build/progresija"
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }

log="$root/build-e2e/valgrind.log"
mkdir -p "$(dirname "$log")"
rm -f "$log"

# Valgrind slows every step, its start-up most of all.
WAIT_SECONDS=60
source "$root/e2e/lib.sh" "$program"

test_case "all four formulas under memcheck"
start_program 80 25 "valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all \
--errors-for-leak-kinds=all --error-exitcode=99 --log-file=$log $PROGRAM"
wait_for_text "Izvelieties formulu!" || fail "no menu"
send e
run_a_worked_example
wait_for_text "Press E key to continue" || fail "formula a did not finish"
# A mistake, so that the recovery from bad input runs too.
send a
answer "    A1 = " abc
wait_for_text "Tas nav skaitlis!" || fail "no mistake message"
answer "    A1 = " 1
answer "    An = " 5
answer "    A[5]=" 9
wait_for_text "Press E key to continue" || fail "formula a with a mistake did not finish"
run_b_worked_example
wait_for_text "^=25 *$" || fail "formula b did not show its sum"
send x
wait_for_text "Press E key to continue" || fail "formula b did not finish"
run_c_worked_example
wait_for_text "Press E key to back" || fail "formula c did not finish"
run_d_worked_example
wait_for_text "Press E key to back" || fail "formula d did not finish"
send Escape
wait_for_exit || fail "the program did not end on Esc"
expect_eq "exit status under valgrind" "$(exit_status)" 0
expect_same_terminal_modes

echo "valgrind log: $log"
summary=$(grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|suppressed:|in use at exit|total heap usage|no leaks are possible" "$log" | sed 's/^==[0-9]*== //')
echo "$summary"
grep -q "ERROR SUMMARY: 0 errors" "$log" || fail "valgrind found errors"
grep -q "All heap blocks were freed -- no leaks are possible" "$log" || fail "valgrind found memory left allocated"
finish
