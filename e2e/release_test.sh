#!/usr/bin/env bash
# Runs the release command twice, from two clones of this tree's last
# commit at different paths, under different umasks, time zones and
# locales, and checks what they made: every
# artifact that this commit's tree calls for is there and its checksum in
# SHA256SUMS matches; the two releases are the same bytes, artifact by
# artifact; the source tarball holds exactly the committed files; the
# Debian packages hold the same files for every machine; and the Windows zip
# holds the exe with its resources, README.txt and LICENSE.txt in CRLF, and
# nothing else.
#
# Usage: release_test.sh SOURCE_DIR
# Exits 77 (skipped) when SOURCE_DIR is not a git checkout: a release is
# made from a commit.
set -uo pipefail

source_dir=$(readlink -f "$1")
cd "$source_dir" || exit 1
git rev-parse --verify -q HEAD >/dev/null 2>&1 || { echo "not a git checkout: nothing to release"; exit 77; }
commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A clone of the commit at PATH.
clone_at() {
  git clone -q --no-checkout "$source_dir" "$1" && git -C "$1" fetch -q "$source_dir" HEAD &&
    git -C "$1" checkout -q --detach "$commit"
}

# The two releases: one clone at a short path, one deeper with a longer
# name, each into its own dist, and each under another umask, time zone and
# locale (Tokyo is nine hours ahead of UTC, St John's three and a half
# behind, so no date of the two is the same). One after the other: the
# builds use every core anyway, and the first installs what both need, so
# that two package installs never contend for dpkg's lock.
clones=("$work/one/progresija" "$work/another/folder/progresija-clone")
umasks=(0002 0077)
zones=(Asia/Tokyo America/St_Johns)
locales=(C.UTF-8 C)
for index in 0 1; do
  mkdir -p "$(dirname "${clones[$index]}")"
  clone_at "${clones[$index]}" || { echo "FAIL: could not clone $commit"; exit 1; }
  (umask "${umasks[$index]}" && TZ=${zones[$index]} LC_ALL=${locales[$index]} \
    bash "${clones[$index]}/scripts/release.sh" "$work/dist-$index") >"$work/release-$index.log" 2>&1 ||
    { cat "$work/release-$index.log"; echo "FAIL: the release from ${clones[$index]} failed"; exit 1; }
  echo "release $index: from ${clones[$index]}, umask ${umasks[$index]}, TZ=${zones[$index]}, LC_ALL=${locales[$index]}"
done
cat "$work/release-0.log"
dist=$work/dist-0
# The committed files, as the releases saw them.
tree=${clones[0]}

version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(progresija VERSION \([0-9][0-9.]*\).*/\1/p')
name=progresija-$version
expected=("$name.tar.gz" "progresija_${version}_amd64.deb")
git cat-file -e HEAD:cmake/toolchains/aarch64-linux-gnu.cmake 2>/dev/null && expected+=("progresija_${version}_arm64.deb")
git cat-file -e HEAD:cmake/toolchains/arm-linux-gnueabihf.cmake 2>/dev/null && expected+=("progresija_${version}_armhf.deb")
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

# Built at two paths, under two umasks, time zones and locales, every
# artifact is the same bytes; diffoscope, where
# it is installed, tells what differs.
for artifact in "${expected[@]}" SHA256SUMS; do
  [ -f "$dist/$artifact" ] || continue
  if ! cmp -s "$dist/$artifact" "$work/dist-1/$artifact"; then
    fail "$artifact differs between the releases from ${clones[0]} and ${clones[1]}"
    command -v diffoscope >/dev/null 2>&1 &&
      diffoscope "$dist/$artifact" "$work/dist-1/$artifact" 2>&1 | head -n 60
  fi
done
echo "release: the releases from two paths are the same bytes: $(cmp -s "$dist/SHA256SUMS" "$work/dist-1/SHA256SUMS" && echo yes || echo no)"

# The tarball is the commit, no more and no less.
tar -tzf "$dist/$name.tar.gz" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort >"$work/tarball"
git ls-tree -r --name-only HEAD | LC_ALL=C sort >"$work/committed"
diff -u "$work/committed" "$work/tarball" >/dev/null || fail "the tarball's files differ from HEAD's"

# Every package holds the same files, whatever its machine: the licence
# once, as Debian's copyright file, no notice of the page's font, which the
# program does not hold, and the desktop entry and metainfo.
own_deb=$dist/progresija_${version}_$(dpkg --print-architecture).deb
dpkg-deb -c "$own_deb" | awk '{print $NF}' | LC_ALL=C sort >"$work/own-deb"
for path in ./usr/share/doc/progresija/copyright ./usr/share/applications/org.example.progresija.desktop \
            ./usr/share/metainfo/org.example.progresija.metainfo.xml; do
  grep -qx "$path" "$work/own-deb" || fail "$(basename "$own_deb") lacks $path"
done
grep -E '/LICENSE|/LICENSES/' "$work/own-deb" && fail "$(basename "$own_deb") holds a LICENSE or LICENSES/"
for deb in "$dist"/progresija_*.deb; do
  dpkg-deb -c "$deb" | awk '{print $NF}' | LC_ALL=C sort | diff -u "$work/own-deb" - >/dev/null ||
    fail "$(basename "$deb") holds other files than $(basename "$own_deb")"
done
# A cross-built package says it is for its machine and holds a program for
# it, which runs there.
for cross in arm64:AArch64:aarch64-linux-gnu:aarch64 armhf:ARM:arm-linux-gnueabihf:arm; do
  IFS=: read -r arch expected_machine triplet qemu_name <<<"$cross"
  deb=$dist/progresija_${version}_$arch.deb
  [ -f "$deb" ] || continue
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the $arch package says it is for '$(dpkg-deb -f "$deb" Architecture)'"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/progresija >"$work/$arch-program"
  machine=$(readelf -h "$work/$arch-program" | sed -n 's/^ *Machine: *//p')
  [ "$machine" = "$expected_machine" ] || fail "the $arch package's program is for '$machine'"
  # It runs there, as far as qemu-user shows: it names its version.
  emulator=qemu-$qemu_name
  if command -v "$emulator" >/dev/null 2>&1 && [ -d "/usr/$triplet" ]; then
    chmod +x "$work/$arch-program"
    said=$(timeout 30 "$emulator" -L "/usr/$triplet" "$work/$arch-program" --version 2>&1)
    [ "$said" = "progresija $version" ] || fail "the $arch package's program under $emulator says [$said]"
  fi
done

# Every line of FILE ends in CR LF.
all_crlf() { [ "$(grep -c $'\r$' "$1")" -eq "$(wc -l <"$1")" ] && [ -s "$1" ]; }
# The first line of FILE that matches PATTERN, 0 for none.
line_of() { grep -n -m 1 -e "$2" "$1" | cut -d : -f 1 | grep . || echo 0; }

zip=$dist/$name-windows-x64.zip
if [ -f "$zip" ]; then
  unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$work/zip"
  printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/progresija.exe" >"$work/zip-expected"
  diff -u "$work/zip-expected" "$work/zip" || fail "the Windows zip holds other files than the exe, README.txt and LICENSE.txt"
  unzip -q "$zip" -d "$work/windows"
  unpacked=$work/windows/$name
  for text in README.txt LICENSE.txt; do
    all_crlf "$unpacked/$text" || fail "$text in the Windows zip does not end every line in CR LF"
  done
  tr -d '\r' <"$unpacked/LICENSE.txt" | cmp -s - "$tree/LICENSE" || fail "LICENSE.txt in the Windows zip is not LICENSE"

  tr -d '\r' <"$unpacked/README.txt" >"$work/readme"
  # Windows first: how to start it, then the keys, the sessions, the numbers.
  start=$(line_of "$work/readme" 'double-click')
  order=("$start" "$(line_of "$work/readme" 'PowerShell')" "$(line_of "$work/readme" '^Keys$')"
         "$(line_of "$work/readme" '^Worked sessions$')" "$(line_of "$work/readme" '^What the numbers on the screen mean$')")
  [ "${order[0]}" -gt 0 ] && [ "${order[0]}" -lt 40 ] || fail "README.txt does not open with double-clicking the exe"
  for index in 1 2 3 4; do
    [ "${order[$index]}" -gt "${order[$((index - 1))]}" ] ||
      fail "README.txt is not in the order: starting it, cmd and PowerShell, Keys, Worked sessions, the numbers (lines ${order[*]})"
  done
  grep -q "^progresija $version for Windows" "$work/readme" || fail "README.txt does not name version $version"
  # The keys, and every screen of the worked sessions, each row without its
  # frame and trailing blanks, as the README has them.
  awk '/^## Keys$/,/^## Typing numbers$/' "$tree/README.md" >"$work/readme-part"
  grep -e '^    |' "$work/readme-part" | sed 's/^    |//; s/|$//; s/ *$//' | grep . >"$work/readme-lines"
  missing=$(grep -cvxF -f "$work/readme" "$work/readme-lines")
  [ "$missing" -eq 0 ] || fail "README.txt lacks $missing rows of the README's worked sessions' screens"
  awk -F '|' '/^## Keys$/ { on = 1 } /^## / && !/^## Keys$/ { on = 0 }
              on && /^\| / && !/^\| Key \|/ { gsub(/^ +| +$/, "", $2); print $2 }' "$tree/README.md" >"$work/keys"
  [ -s "$work/keys" ] || fail "no keys found in the README's Keys table"
  while IFS= read -r key; do
    grep -q "^  $key  " "$work/readme" || fail "README.txt does not list the key $key"
  done <"$work/keys"
  # Plain text for Notepad: no line longer than 80 characters, ASCII or
  # a byte order mark, nothing of Markdown, and nothing that holds only for
  # the terminal edition or the Debian machine, nor a file not in the zip.
  for text in README.txt LICENSE.txt; do
    too_long=$(tr -d '\r' <"$unpacked/$text" | awk 'length($0) > 80' | head -n 3)
    [ -z "$too_long" ] || fail "$text has lines longer than 80 characters: $too_long"
    if LC_ALL=C grep -q '[^[:print:][:space:]]' "$unpacked/$text" && [ "$(head -c 3 "$unpacked/$text")" != $'\xef\xbb\xbf' ]; then
      fail "$text holds characters beyond ASCII without a byte order mark"
    fi
  done
  grep -nE '^\|.*\|$|^~~~|^#|^    \+-' "$work/readme" | head -n 3 | sed 's/^/  Markdown: /'
  grep -qE '^\|.*\|$|^~~~|^#|^    \+-' "$work/readme" && fail "README.txt holds Markdown tables, rules or headings"
  for other in SIGINT 'Ctrl-Z' apt-get 'scripts/' 'LICENSES/' 'tests/' '.cpp' '.md' kitty; do
    grep -qF -- "$other" "$work/readme" && fail "README.txt speaks of $other"
  done
  sed 's/Windows Terminal//g' "$work/readme" | grep -niw 'terminals\?' | head -n 3 | sed 's/^/  terminal: /'
  sed 's/Windows Terminal//g' "$work/readme" | grep -qiw 'terminals\?' && fail "README.txt speaks of a terminal, not the console window"

  if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import pefile' 2>/dev/null; then
    /usr/bin/python3 "$tree/packaging/windows/make_icon.py" "$tree/console/web/page/font-8x16.bin" "$work/progresija.ico"
    /usr/bin/python3 "$tree/packaging/windows/check_resources.py" "$unpacked/progresija.exe" "$version" "$work/progresija.ico" ||
      fail "the exe's resources are not what they should be"
  else
    fail "python3-pefile is not installed: the exe's resources cannot be read (apt-get install python3-pefile)"
  fi
fi

[ "$failures" -eq 0 ] && echo "release: every artifact present, every checksum matches, both releases the same"
[ "$failures" -eq 0 ]
