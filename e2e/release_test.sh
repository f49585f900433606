#!/usr/bin/env bash
# Runs the release command once into a temporary folder and checks what it
# made: every artifact that this commit's tree calls for is there and its
# checksum in SHA256SUMS matches, the source tarball holds exactly the
# committed files, and each package carries the licence.
#
# Usage: release_test.sh SOURCE_DIR
# Exits 77 (skipped) when SOURCE_DIR is not a git checkout: a release is
# made from a commit.
set -uo pipefail

source_dir=$(readlink -f "$1")
cd "$source_dir" || exit 1
git rev-parse --verify -q HEAD >/dev/null 2>&1 || { echo "not a git checkout: nothing to release"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bash scripts/release.sh "$work/dist" || { echo "FAIL: the release command failed"; exit 1; }
dist=$work/dist

version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(progresija VERSION \([0-9][0-9.]*\).*/\1/p')
name=progresija-$version
expected=("$name.tar.gz" "progresija_${version}_amd64.deb")
git cat-file -e HEAD:scripts/build-windows.sh 2>/dev/null && expected+=("$name-windows-x64.zip")
git cat-file -e HEAD:scripts/build-web.sh 2>/dev/null && expected+=("$name.html")

[ -f "$dist/SHA256SUMS" ] || { echo "FAIL: no SHA256SUMS"; exit 1; }
for artifact in "${expected[@]}"; do
  if [ ! -s "$dist/$artifact" ]; then
    fail "the release lacks $artifact"
    continue
  fi
  listed=$(awk -v f="$artifact" '$2 == f { print $1 }' "$dist/SHA256SUMS")
  actual=$(sha256sum "$dist/$artifact" | cut -d ' ' -f 1)
  [ "$listed" = "$actual" ] || fail "$artifact: SHA256SUMS says '${listed}', the file's sum is $actual"
done
[ "$(wc -l <"$dist/SHA256SUMS")" -eq "${#expected[@]}" ] ||
  fail "SHA256SUMS lists other files than ${expected[*]}: $(cut -d ' ' -f 3 "$dist/SHA256SUMS" | xargs)"

# The tarball is the commit, no more and no less.
tar -tzf "$dist/$name.tar.gz" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort >"$work/tarball"
git ls-tree -r --name-only HEAD | LC_ALL=C sort >"$work/committed"
diff -u "$work/committed" "$work/tarball" >/dev/null || fail "the tarball's files differ from HEAD's"

notices=$(git ls-tree --name-only HEAD LICENSES/ | grep -v '^LICENSES/README\.md$')
dpkg-deb -c "$dist/progresija_${version}_amd64.deb" | awk '{print $NF}' >"$work/deb"
for file in LICENSE $notices; do
  grep -qx "./usr/share/doc/progresija/$file" "$work/deb" || fail "the Debian package lacks $file"
done
if [ -f "$dist/$name-windows-x64.zip" ]; then
  unzip -Z1 "$dist/$name-windows-x64.zip" >"$work/zip"
  for file in progresija.exe README.md LICENSE $notices; do
    grep -qx "$name/$file" "$work/zip" || fail "the Windows zip lacks $file"
  done
fi

[ "$failures" -eq 0 ] && echo "release: every artifact present, every checksum matches"
[ "$failures" -eq 0 ]
