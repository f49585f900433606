#!/usr/bin/env bash
# Builds the Debian source and binary packages from this tree's debian/
# folder as a Debian packager does (dpkg-source, then dpkg-buildpackage -us
# -uc -b, which runs the in-process tests) in a copy of the tree's files,
# and checks them: lintian must report no error and no warning on either;
# the compiler gets Debian's flags and no optimisation after them; the
# package holds the program, Debian's copyright file and changelog, the
# manual page carrying this build's version and a date, the desktop entry,
# its icon and AppStream metainfo, both valid, and no copy of the licence and no
# notice of material the program does not hold.
#
# Usage: package_test.sh SOURCE_DIR VERSION
set -uo pipefail

source_dir=$(readlink -f "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in lintian dpkg-buildpackage dh appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "FAIL: $tool is not installed (bash scripts/test.sh installs it)"; exit 1; }
done

# The tree's files as they are now, committed or not, without build folders.
src=$work/progresija-$version
mkdir -p "$src"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' - | tar --null -T - -cf -) | tar -xf - -C "$src"
else
  (cd "$source_dir" && tar --exclude='./build*' --exclude=./dist -cf - .) | tar -xf - -C "$src"
fi

(cd "$work" && dpkg-source --build "$src" >"$work/source.log" 2>&1) ||
  { cat "$work/source.log"; echo "FAIL: dpkg-source could not build the source package"; exit 1; }
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  tail -n 80 "$work/build.log"
  echo "FAIL: dpkg-buildpackage could not build the package"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/progresija_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: dpkg-buildpackage made no $(basename "$deb")"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
grep -E '^100% tests passed|tests failed' "$work/build.log" | sed 's/^/package: in-process tests: /'

# Informational tags are shown but do not fail the check.
for checked in "$work/progresija_$version.dsc" "$work/progresija_${version}_${arch}.changes"; do
  lintian --display-info --fail-on error,warning "$checked" 2>&1 | grep -v 'running with root privileges' | cat
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors or warnings on $(basename "$checked")"
done

# Debian's flags reach the compiler, and CMake adds no -O3 of its own.
compile=$(grep -m 1 -E ' -c [^ ]*control/main\.cpp' "$work/build.log")
[ -n "$compile" ] || fail "the build log shows no compile command for control/main.cpp"
expected_flags=$(cd "$src" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
for flag in $expected_flags; do
  [[ " $compile " == *" $flag "* ]] || fail "the compiler is not given Debian's $flag: $compile"
done
[[ " $compile " != *" -O3 "* ]] || fail "the compiler is given -O3 besides Debian's flags: $compile"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | grep -v '/$' | LC_ALL=C sort >"$work/contents"
printf '%s\n' /usr/bin/progresija \
  /usr/share/applications/org.example.progresija.desktop \
  /usr/share/doc/progresija/changelog.gz \
  /usr/share/doc/progresija/copyright \
  /usr/share/icons/hicolor/256x256/apps/org.example.progresija.png \
  /usr/share/man/man1/progresija.1.gz \
  /usr/share/metainfo/org.example.progresija.metainfo.xml >"$work/expected"
diff -u "$work/expected" "$work/contents" || fail "the package holds other files than these"

dpkg-deb -x "$deb" "$work/root"
title=$(zcat "$work/root/usr/share/man/man1/progresija.1.gz" | grep -m 1 '^\.TH')
echo "manual page: $title"
[[ $title =~ ^\.TH\ PROGRESIJA\ 1\ \"[0-9]{4}-[0-9]{2}-[0-9]{2}\"\ \"progresija\ ${version//./\\.}\" ]] ||
  fail "the manual page's title line does not carry a date and version $version"
cmp -s "$work/root/usr/share/doc/progresija/copyright" "$source_dir/debian/copyright" ||
  fail "the packaged copyright file differs from debian/copyright"
desktop-file-validate "$work/root/usr/share/applications/org.example.progresija.desktop" ||
  fail "desktop-file-validate finds faults in the desktop entry"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.example.progresija.metainfo.xml" ||
  fail "appstreamcli finds faults in the metainfo"
if [ -x /usr/bin/python3 ]; then
  /usr/bin/python3 "$source_dir/packaging/windows/make_icon.py" "$source_dir/console/web/page/font-8x16.bin" "$work/icon.png"
  cmp -s "$work/icon.png" "$source_dir/packaging/linux/org.example.progresija.png" ||
    fail "packaging/linux/org.example.progresija.png is not what make_icon.py draws now; run it again"
fi
"$work/root/usr/bin/progresija" --version | grep -qx "progresija $version" ||
  fail "the packaged program does not say it is version $version"

[ "$failures" -eq 0 ] && echo "package: clean"
[ "$failures" -eq 0 ]
