#!/usr/bin/env bash
# The browser edition's tests: the in-process suite compiled to WebAssembly
# and run under node, then the page end to end in three engines: headless
# Chromium and Firefox ESR driven by puppeteer-core, and WebKitGTK's
# MiniBrowser driven through WebKitWebDriver by selenium-webdriver on a
# private Xvfb display (both installed from their lock file; no browser is
# downloaded: these are Debian's). PROGRESIJA_ENGINES=chromium,firefox,webkit
# picks the engines. Then the page with the Orca screen reader, in Firefox
# ESR and Chromium headful on a private display (e2e/web/orca.sh);
# PROGRESIJA_ORCA=0 leaves that out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages chromium firefox-esr webkit2gtk-driver xvfb xclip
if [ "${PROGRESIJA_ORCA:-1}" != 0 ]; then
  ensure_packages orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng pulseaudio at-spi2-core \
    dbus-daemon xdotool util-linux bsdutils libglib2.0-bin
fi
command -v npm >/dev/null 2>&1 || ensure_packages npm

bash scripts/build-web.sh
echo "== the in-process tests as WebAssembly, under node"
status=0
ctest --test-dir build-web --output-on-failure -j "$(nproc)" || status=1

echo "== the page in Chromium, Firefox ESR and WebKitGTK"
bash e2e/web/install.sh
# Node's own fetch is off: the emscripten output must not see it.
node --no-experimental-fetch --test e2e/web/page_test.mjs || status=1
if [ "${PROGRESIJA_ORCA:-1}" != 0 ]; then
  echo "== the page with Orca, in Firefox ESR and Chromium"
  bash e2e/web/orca.sh || status=1
fi
exit "$status"
