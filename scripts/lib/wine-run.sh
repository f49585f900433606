#!/usr/bin/env bash
# Runs one Windows test program under wine for ctest. Once in a while wine
# fails to start a program at all: it exits at once, non-zero, and the
# program printed nothing. That start, and only that, is tried once more,
# and said so on stderr with wine's status. A program that started and
# failed fails as it did.
set -uo pipefail
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-run: wine gave status $status and the program printed nothing; starting it once more" >&2
  wine "$@" >"$out" 2>"$err"
  status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
