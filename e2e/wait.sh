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

# Runs the bash COMMAND once this script has ended, however it ends: also
# when it is killed (ctest ends a script that overruns its time with
# SIGKILL, and no trap runs then). The watcher is a session of its own, out
# of reach of whatever kills the script and its children, and ends the
# servers and windows the script started, which are not its children.
after_this_script() {
  local command=$1 script=$$
  setsid -f bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; eval "$2"' watcher "$script" "$command" \
    </dev/null >/dev/null 2>&1
}
