#!/usr/bin/env bash
# Installs puppeteer-core and selenium-webdriver exactly as
# package-lock.json pins them, unless that is already what node_modules
# holds. Neither downloads a browser or a driver: the tests use Debian's
# chromium, firefox-esr and webkit2gtk-driver.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.installed-from-lock
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
