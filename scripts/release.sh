#!/usr/bin/env bash
# Builds a release of the last commit into dist/ (or OUTPUT_DIR): the source
# tarball, the Debian package, and, where the tree has those editions, the
# arm64 and armhf Debian packages, the Windows zip and the browser page;
# then SHA256SUMS over them all.
#
# Everything is built from a copy of HEAD made with git archive in a
# temporary folder, so files that are not committed never reach a release.
# Dates inside the artifacts are the last commit's (SOURCE_DATE_EPOCH), and
# no path of the machine that built them gets in: the same commit gives the
# same bytes wherever it is released, whatever the umask, time zone and
# locale of the one who releases it.
#
# Usage: bash scripts/release.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages git cmake ninja-build g++ gzip
ensure_cmake_version

git rev-parse --verify -q HEAD >/dev/null || {
  echo "release: no commit to release here; run this in a git clone of progresija." >&2
  exit 1
}
out=$(realpath -m "${1:-dist}")
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: note: uncommitted changes are left out; the release is of HEAD $(git rev-parse --short HEAD)."
fi

version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(progresija VERSION \([0-9][0-9.]*\).*/\1/p')
[ -n "$version" ] || { echo "release: no version in the top CMakeLists.txt's project()" >&2; exit 1; }
name=progresija-$version
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
made=()
started=$SECONDS

step() { echo "== $1 ($((SECONDS - started)) s)"; }

# Runs a command with its output kept in a log, shown only if it fails.
quietly() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "release: failed: $*" >&2; exit 1; }
}

step "source tarball of $(git rev-parse --short HEAD)"
git archive --format=tar --prefix="$name/" HEAD | gzip -9 -n >"$work/$name.tar.gz"
made+=("$name.tar.gz")
tar -xzf "$work/$name.tar.gz" -C "$work"
src=$work/$name

# Builds the Debian package for the machine ARCH from the debian/ folder, as
# a Debian packager does (cross-built where ARCH is not this machine's),
# with Debian's build flags, no tests and no debug symbols package; adds it
# to the release and has lintian check it where lintian is installed.
# dpkg-deb stores every member with fixed modes and owners, debhelper gives
# every packaged file its mode whatever the umask, and dates come from
# SOURCE_DATE_EPOCH.
build_deb() {
  local arch=$1 deb lintian_status=0
  local host=()
  [ "$arch" = "$(dpkg --print-architecture)" ] || host=(-a "$arch")
  (cd "$src" && DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=$(nproc)" \
    quietly dpkg-buildpackage -us -uc -b -Pnocheck "${host[@]}")
  deb=progresija_${version}_$arch.deb
  [ -f "$work/$deb" ] || { echo "release: dpkg-buildpackage made no $deb" >&2; exit 1; }
  made+=("$deb")
  command -v lintian >/dev/null 2>&1 || return 0
  lintian --display-info --fail-on error,warning "$work/$deb" >"$work/lintian-$arch.log" 2>/dev/null ||
    lintian_status=$?
  sed 's/^/   lintian: /' "$work/lintian-$arch.log"
  [ "$lintian_status" -eq 0 ] || { echo "release: lintian finds errors or warnings in $deb" >&2; exit 1; }
}

# Text files for Windows: every line ends in CR LF.
with_crlf() { sed 's/\r*$/\r/'; }

step "Debian package"
ensure_packages dpkg-dev debhelper libncurses-dev
build_deb "$(dpkg --print-architecture)"

# The cross-built packages, where the tree has their toolchains (the tests'
# cross builds use them); libstdc++6 of the machine gives dpkg-shlibdeps the
# symbols the package depends on.
for cross in arm64:aarch64-linux-gnu armhf:arm-linux-gnueabihf; do
  arch=${cross%%:*} triplet=${cross#*:}
  [ -f "$src/cmake/toolchains/$triplet.cmake" ] || continue
  step "Debian package for $arch"
  ensure_foreign_architecture "$arch"
  ensure_packages "g++-$triplet" "libncurses-dev:$arch" "libstdc++6:$arch"
  build_deb "$arch"
done

if [ -f "$src/scripts/build-windows.sh" ]; then
  step "Windows zip"
  ensure_packages zip unzip python3-pefile
  quietly bash "$src/scripts/build-windows.sh"
  # The exe must show its version, manifest and icon. Debian's python3 is
  # the one python3-pefile serves.
  quietly /usr/bin/python3 "$src/packaging/windows/check_resources.py" "$src/build-windows/progresija.exe" "$version"
  stage=$work/windows/$name
  mkdir -p "$stage"
  # The exe is the program alone: the third-party material of LICENSES/
  # (the page's font) is not in it, so neither are their notices.
  cp "$src/build-windows/progresija.exe" "$stage/"
  with_crlf <"$src/LICENSE" >"$stage/LICENSE.txt"
  /usr/bin/python3 "$src/packaging/windows/make_readme.py" "$src" "$version" "$stage/README.txt"
  # Each entry's mode is set, not left to the umask, and zip stores local
  # times, so it writes them in UTC.
  find "$stage" -type d -exec chmod 0755 {} +
  find "$stage" -type f -exec chmod 0644 {} +
  chmod 0755 "$stage/progresija.exe"
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$work/windows" && find "$name" | LC_ALL=C sort | TZ=UTC0 zip -X -q -9 "$work/$name-windows-x64.zip" -@)
  made+=("$name-windows-x64.zip")
fi

if [ -f "$src/scripts/build-web.sh" ]; then
  step "browser page"
  PROGRESIJA_WEB_TESTS=OFF quietly bash "$src/scripts/build-web.sh"
  cp "$src/build-web/progresija.html" "$work/$name.html"
  made+=("$name.html")
fi

step "SHA256SUMS"
(cd "$work" && sha256sum "${made[@]}" >SHA256SUMS)
mkdir -p "$out"
# Replace what an earlier release left, and only that.
rm -f "$out"/progresija[-_]* "$out/SHA256SUMS"
(cd "$work" && cp "${made[@]}" SHA256SUMS "$out/")

echo "release $version of $(git rev-parse --short HEAD), in $((SECONDS - started)) s, in $out:"
(cd "$out" && for file in "${made[@]}" SHA256SUMS; do
  printf '  %-40s %9s bytes\n' "$file" "$(stat -c %s "$file")"
done)
echo "checksums:"
sed 's/^/  /' "$out/SHA256SUMS"
