#!/usr/bin/env bash
# Runs one session of all four formulas in a tmux pane with the program
# under valgrind's memcheck, then prints the error and leak summary.
# Exits non-zero on any memory error or leak of any kind.
#
# Usage: bash scripts/check-valgrind.sh [PATH_TO_PROGRESIJA]
# Without a path it builds a RelWithDebInfo binary in build-e2e/valgrind.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib/prerequisites.sh
source "$root/scripts/lib/prerequisites.sh"
ensure_packages tmux valgrind

if [ $# -ge 1 ]; then
  program=$(readlink -f "$1")
else
  ensure_packages cmake ninja-build g++ libncurses-dev
  ensure_cmake_version
  build="$root/build-e2e/valgrind"
  nice -n 10 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPROGRESIJA_TESTS=OFF -DPROGRESIJA_BENCHMARKS=OFF >/dev/null || exit 1
  nice -n 10 ninja -C "$build" progresija >/dev/null || exit 1
  program="$build/progresija"
fi

log="$root/build-e2e/valgrind.log"
suppressions="$root/build-e2e/valgrind-terminfo.supp"
mkdir -p "$(dirname "$log")"
rm -f "$log"

# The terminfo library keeps, for the life of the process, its list of
# databases and its table of capability names; the program cannot free
# them. Only those two allocations are let off, and only as reachable: a
# description the program forgets to free would still count.
cat >"$suppressions" <<'EOF'
{
   terminfo-database-list
   Memcheck:Leak
   match-leak-kinds: reachable
   fun:*alloc
   fun:_nc_first_db
}
{
   terminfo-capability-names
   Memcheck:Leak
   match-leak-kinds: reachable
   fun:*alloc
   ...
   fun:_nc_find_type_entry
}
EOF

# Valgrind slows every step, its start-up most of all.
WAIT_SECONDS=60
source "$root/e2e/lib.sh" "$program"

test_case "all four formulas under memcheck"
start_program 80 25 "valgrind --tool=memcheck --leak-check=full --show-leak-kinds=all \
--errors-for-leak-kinds=all --error-exitcode=99 --suppressions=$suppressions --log-file=$log $PROGRAM"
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
# Nothing left allocated but what the suppressions name.
grep -q "All heap blocks were freed -- no leaks are possible" "$log" ||
  ! grep -qE "(definitely|indirectly|possibly) lost: [1-9]|still reachable: [1-9]" "$log" ||
  fail "valgrind found memory left allocated"
finish
