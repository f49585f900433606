#!/usr/bin/env bash
# The browser edition's tests: the in-process suite compiled to WebAssembly
# and run under node, then the page end to end in three engines: headless
# Chromium and Firefox ESR driven by puppeteer-core, and WebKitGTK's
# MiniBrowser driven through WebKitWebDriver by selenium-webdriver on a
# private Xvfb display (both installed from their lock file; no browser is
# downloaded: these are Debian's). PROGRESIJA_ENGINES=chromium,firefox,webkit
# picks the engines.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages chromium firefox-esr webkit2gtk-driver xvfb xclip
command -v npm >/dev/null 2>&1 || ensure_packages npm

bash scripts/build-web.sh
echo "== the in-process tests as WebAssembly, under node"
status=0
ctest --test-dir build-web --output-on-failure -j "$(nproc)" || status=1

echo "== the page in Chromium, Firefox ESR and WebKitGTK"
bash e2e/web/install.sh
# Node's own fetch is off: the emscripten output must not see it.
node --no-experimental-fetch --test e2e/web/page_test.mjs || status=1
exit "$status"
