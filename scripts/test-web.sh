#!/usr/bin/env bash
# The browser edition's tests: the in-process suite compiled to WebAssembly
# and run under node, then the page end to end in headless Chromium,
# driven by puppeteer-core (installed from its lock file; it downloads no
# browser and uses Debian's chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages chromium
command -v npm >/dev/null 2>&1 || ensure_packages npm

bash scripts/build-web.sh
echo "== the in-process tests as WebAssembly, under node"
status=0
ctest --test-dir build-web --output-on-failure -j "$(nproc)" || status=1

echo "== the page in headless Chromium"
bash e2e/web/install.sh
# Node's own fetch is off: the emscripten output must not see it.
node --no-experimental-fetch --test e2e/web/page_test.mjs || status=1
exit "$status"
