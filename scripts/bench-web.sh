#!/usr/bin/env bash
# Figures of the browser edition, one column per engine (Chromium, Firefox
# ESR, WebKitGTK): the page's size, the first frame, key to painted screen
# and what runs while idle.
#   bash scripts/bench-web.sh [--runs N]     (N page loads per engine, default 10)
# PROGRESIJA_ENGINES=chromium,firefox,webkit picks the engines.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages chromium firefox-esr webkit2gtk-driver xvfb
command -v npm >/dev/null 2>&1 || ensure_packages npm

bash scripts/build-web.sh >/dev/null 2>&1 || bash scripts/build-web.sh
bash e2e/web/install.sh
node --no-experimental-fetch e2e/web/bench.mjs "$@"
