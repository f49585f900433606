#!/usr/bin/env bash
# Figures of the browser edition: the page's size, and in headless Chromium
# the first frame, key to painted screen and what runs while idle.
#   bash scripts/bench-web.sh [--runs N]     (N page loads, default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages chromium
command -v npm >/dev/null 2>&1 || ensure_packages npm

bash scripts/build-web.sh >/dev/null 2>&1 || bash scripts/build-web.sh
bash e2e/web/install.sh

page=build-web/progresija.html
printf '%-56s %15s KB   %s\n' "the page, gzipped (gzip -9)" "$(( $(gzip -9c "$page" | wc -c) / 1024 ))" "<= 150 KB"
printf '%-56s %15s KB\n' "the page as it is" "$(( $(stat -c %s "$page") / 1024 ))"
node --no-experimental-fetch e2e/web/bench.mjs "$@"
