#!/usr/bin/env bash
# The README's install list names every file the install puts in place:
# installs the build into a scratch prefix and looks for each file's path
# under the prefix in the README's Install section.
#
# Usage: readme_install_test.sh BUILD_DIR
set -uo pipefail
readme=$(dirname "$0")/../README.md
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "the install failed"; exit 1; }
section=$(sed -n '/^## Install$/,/^## /p' "$readme")
missing=0
while IFS= read -r file; do
  path=${file#"$prefix"/}
  if ! grep -qF -- "$path" <<<"$section"; then
    echo "the README's install list does not name $path"
    missing=1
  fi
done < <(find "$prefix" -type f | sort)
[ "$(find "$prefix" -type f | wc -l)" -gt 0 ] || { echo "nothing was installed"; exit 1; }
exit "$missing"
