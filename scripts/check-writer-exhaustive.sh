#!/usr/bin/env bash
# Checks format_number for all 2^32 float bit patterns against the writing
# rules (tests/support/number_writer_reference.hpp), one thread per core,
# under nice. Prints the time taken, the number of failures and the first
# failing patterns; exits non-zero if any pattern fails. THREADS overrides
# the thread count.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages g++

BUILD=build-replay/exhaustive
mkdir -p "$BUILD"
g++ -std=c++20 -O2 -Wall -Wextra -pthread -I. \
  tests/numbers/writer_exhaustive.cpp numbers/*.cpp extended/*.cpp -o "$BUILD/writer_exhaustive"
nice -n 10 "$BUILD/writer_exhaustive" "${THREADS:-$(nproc)}"
