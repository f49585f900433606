#!/usr/bin/env bash
# Builds the Debian package from a built tree with cpack and checks it:
# lintian must report no error and no warning, and the package must hold
# the program, the licence, Debian's copyright file and changelog, and the
# manual page carrying this build's version and a date.
#
# Usage: package_test.sh BUILD_DIR VERSION
set -uo pipefail

build=$(readlink -f "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v lintian >/dev/null 2>&1; then
  echo "FAIL: lintian is not installed (bash scripts/test.sh installs it, or: apt-get install lintian)"
  exit 1
fi

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
deb=$(find "$work" -maxdepth 1 -name 'progresija_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "FAIL: cpack made no .deb"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Informational tags are shown but do not fail the check.
lintian --display-info --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' |
  cat
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors or warnings"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/progresija \
            /usr/share/doc/progresija/LICENSE \
            /usr/share/doc/progresija/copyright \
            /usr/share/doc/progresija/changelog.gz \
            /usr/share/man/man1/progresija.1.gz; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done

dpkg-deb -x "$deb" "$work/root"
title=$(zcat "$work/root/usr/share/man/man1/progresija.1.gz" | grep -m 1 '^\.TH')
echo "manual page: $title"
[[ $title =~ ^\.TH\ PROGRESIJA\ 1\ \"[0-9]{4}-[0-9]{2}-[0-9]{2}\"\ \"progresija\ ${version//./\\.}\" ]] ||
  fail "the manual page's title line does not carry a date and version $version"
cmp -s "$work/root/usr/share/doc/progresija/LICENSE" "$(dirname "$0")/../LICENSE" ||
  fail "the packaged LICENSE differs from the tree's"

[ "$failures" -eq 0 ] && echo "package: clean"
[ "$failures" -eq 0 ]
