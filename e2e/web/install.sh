#!/usr/bin/env bash
# Installs puppeteer-core exactly as package-lock.json pins it (it
# downloads no browser: the tests use Debian's chromium), unless that is
# already what node_modules holds.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.installed-from-lock
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
