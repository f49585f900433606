# shellcheck shell=bash
# Waiting in end-to-end drivers of any kind.

# Runs CHECK (a command and its arguments) until it succeeds or SECONDS
# have passed; fails in the second case.
wait_until() {
  local seconds=$1 deadline
  shift
  deadline=$((SECONDS + seconds))
  while [ $SECONDS -le $deadline ]; do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
