#!/usr/bin/env bash
# The command outside its screen: a missing terminal, arguments, and the
# installed files.
#
# Usage: command_line_test.sh BUILD_DIR
set -uo pipefail
build=$(readlink -f "$1")
program="$build/progresija"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Whether FILE matches PATTERN; an empty pattern asks for an empty file.
matches() {
  local file=$1 pattern=$2
  if [ -z "$pattern" ]; then [ ! -s "$file" ]; else grep -Eq -- "$pattern" "$file"; fi
}

# expect_run NAME STATUS STDOUT_PATTERN STDERR_PATTERN COMMAND...
expect_run() {
  local name=$1 status=$2 out_pattern=$3 err_pattern=$4
  shift 4
  "$@" >"$work/out" 2>"$work/err" </dev/null
  local actual=$?
  [ "$actual" -eq "$status" ] || fail "$name: status $actual, expected $status"
  matches "$work/out" "$out_pattern" || fail "$name: stdout [$(cat "$work/out")] does not match [$out_pattern]"
  matches "$work/err" "$err_pattern" || fail "$name: stderr [$(cat "$work/err")] does not match [$err_pattern]"
}

no_terminal='^progresija: standard input and output must be a terminal$'
expect_run "no terminal" 2 '' "$no_terminal" "$program"
# Beside --version and --help, which are answered without a terminal, the
# program takes no arguments; any given change nothing.
expect_run "arguments are ignored" 2 '' "$no_terminal" "$program" -x --helpful -h -V
expect_run "--version" 0 '^progresija [0-9]+\.[0-9]+\.[0-9]+$' '' "$program" --version
expect_run "--help" 0 '^Usage: progresija \[--help \| --version\]$' '' "$program" -x --help
expect_run "--version before --help" 0 '^progresija [0-9.]+$' '' "$program" --version --help
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "--version: more than one line: [$(cat "$work/out")]"

# Installing puts the program into bin, its manual page, compressed, into
# man1, the copyright file into the documentation folder, and the desktop
# entry and metainfo where menus and software centres look.
prefix="$work/prefix"
if cmake --install "$build" --prefix "$prefix" >/dev/null; then
  [ -x "$prefix/bin/progresija" ] || fail "install: no bin/progresija"
  page="$prefix/share/man/man1/progresija.1.gz"
  if [ -f "$page" ]; then
    zcat "$page" >"$work/page"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FORMULAS KEYS TERMINAL "EXIT STATUS"; do
      grep -q "^\.SH \"\?$section\"\?$" "$work/page" || fail "manual page: no $section section"
    done
  else
    fail "install: no share/man/man1/progresija.1.gz"
  fi
  # The licence once, in Debian's copyright file, and no notice of material
  # the program does not hold.
  [ -f "$prefix/share/doc/progresija/copyright" ] || fail "install: no share/doc/progresija/copyright"
  for absent in LICENSE LICENSES; do
    [ ! -e "$prefix/share/doc/progresija/$absent" ] || fail "install: share/doc/progresija/$absent is installed"
  done
  desktop="$prefix/share/applications/org.example.progresija.desktop"
  grep -qx 'Terminal=true' "$desktop" 2>/dev/null || fail "install: no desktop entry starting it in a terminal"
  grep -q '<launchable type="desktop-id">org.example.progresija.desktop</launchable>' \
    "$prefix/share/metainfo/org.example.progresija.metainfo.xml" 2>/dev/null ||
    fail "install: no AppStream metainfo naming the desktop entry"
  expect_run "the installed program" 2 '' "$no_terminal" "$prefix/bin/progresija"
else
  fail "cmake --install failed"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all passed"
