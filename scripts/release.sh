#!/usr/bin/env bash
# Builds a release of the last commit into dist/ (or OUTPUT_DIR): the Debian
# package, the source tarball, and, where the tree has those editions, the
# arm64 Debian package, the Windows zip and the browser page; then
# SHA256SUMS over them all.
#
# Everything is built from a copy of HEAD made with git archive in a
# temporary folder, so files that are not committed never reach a release.
# Dates inside the artifacts are the last commit's (SOURCE_DATE_EPOCH), and
# no path of the machine that built them gets in: the same commit gives the
# same bytes wherever it is released.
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

# Debian's build flags for FLAG (CXXFLAGS, say) with its hardening on, for
# the machine ARCH (empty: this one); empty without dpkg-dev. Run in the
# sources, whose folder Debian's flags map to ".".
debian_flags() {
  local arch=$1 flag=$2
  command -v dpkg-buildflags >/dev/null 2>&1 || return 0
  (cd "$src" && env ${arch:+"DEB_HOST_ARCH=$arch"} DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$flag")
}

# Builds the Debian package in BUILD, for this machine or, given a
# TOOLCHAIN file, cross-built; adds it to the release and has lintian check
# it where lintian is installed.
build_deb() {
  local build=$1 arch=$2 toolchain=${3:-} deb lintian_status=0 cxxflags ldflags
  local cross=()
  [ -z "$toolchain" ] || cross=("-DCMAKE_TOOLCHAIN_FILE=$src/$toolchain")
  # The debug information names the folders of the sources and of the
  # build, and the GNU build ID is a hash that covers it even though the
  # packaged program is stripped: both folders get fixed names.
  cxxflags="$(debian_flags "$arch" CPPFLAGS) $(debian_flags "$arch" CXXFLAGS)"
  cxxflags+=" -ffile-prefix-map=$src=. -ffile-prefix-map=$build=build"
  ldflags=$(debian_flags "$arch" LDFLAGS)
  CXXFLAGS=$cxxflags LDFLAGS=$ldflags quietly cmake -S "$src" -B "$build" -G Ninja "${cross[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DPROGRESIJA_TESTS=OFF -DPROGRESIJA_BENCHMARKS=OFF
  quietly cmake --build "$build" --target progresija
  quietly cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/deb"
  deb=$(cd "$build/deb" && ls progresija_*.deb)
  cp "$build/deb/$deb" "$work/"
  made+=("$deb")
  command -v lintian >/dev/null 2>&1 || return 0
  lintian --display-info --fail-on error,warning "$work/$deb" >"$build/lintian.log" 2>/dev/null ||
    lintian_status=$?
  sed 's/^/   lintian: /' "$build/lintian.log"
  [ "$lintian_status" -eq 0 ] || { echo "release: lintian finds errors or warnings in $deb" >&2; exit 1; }
}

# Text files for Windows: every line ends in CR LF.
with_crlf() { sed 's/\r*$/\r/'; }

step "Debian package"
build_deb "$work/build-deb" ""

arm64_toolchain=cmake/toolchains/aarch64-linux-gnu.cmake
if [ -f "$src/$arm64_toolchain" ]; then
  step "Debian package for arm64"
  # libstdc++6:arm64 gives dpkg-shlibdeps the symbols the package depends on.
  ensure_foreign_architecture arm64
  ensure_packages dpkg-dev g++-aarch64-linux-gnu libncurses-dev:arm64 libstdc++6:arm64
  build_deb "$work/build-deb-arm64" arm64 "$arm64_toolchain"
fi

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
  bash "$src/packaging/windows/make_readme.sh" "$src" "$version" | with_crlf >"$stage/README.txt"
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$work/windows" && find "$name" | LC_ALL=C sort | zip -X -q -9 "$work/$name-windows-x64.zip" -@)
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
