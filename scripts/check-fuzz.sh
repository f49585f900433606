#!/usr/bin/env bash
# Fuzzes the key decoder and the number reader and writer with clang's
# libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   bash scripts/check-fuzz.sh [target...]     targets: key_decoder number_reader number_writer
#
# Each target runs for FUZZ_SECONDS (default 600) under nice, starting from
# its hand-made seeds (fuzz/seeds/<target>) and its corpus
# (fuzz/corpus/<target>), which it grows. Afterwards the corpus is minimised
# with -merge=1 to the inputs that add coverage, so the repository keeps a
# small one; CI replays seeds and corpus (fuzz/CMakeLists.txt). A crashing
# input is saved as build-fuzz/<target>-crash-*; the fuzzer's output is in
# build-fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/prerequisites.sh
ensure_packages clang-14 libclang-rt-14-dev

FUZZ_SECONDS=${FUZZ_SECONDS:-600}
CXX=${FUZZ_CXX:-clang++-14}
BUILD=build-fuzz
ALL_TARGETS=(key_decoder number_reader number_writer)

# The sources of the libraries a target's replay test links
# (fuzz/CMakeLists.txt): the terminal's decoder with the console core, or
# the number reading and writing with the extended arithmetic.
sources_of() {
  case "$1" in
    key_decoder) echo console/terminal/*.cpp console/core/*.cpp ;;
    number_reader | number_writer) echo numbers/*.cpp extended/*.cpp ;;
    *) echo "unknown fuzz target: $1 (known: ${ALL_TARGETS[*]})" >&2; exit 2 ;;
  esac
}

# Longest input worth trying: a float is four bytes; the others need room
# for a few sequences or numbers, not for pages of text.
max_len_of() {
  case "$1" in
    key_decoder) echo 256 ;;
    number_reader) echo 128 ;;
    number_writer) echo 4 ;;
  esac
}

build_target() {
  local target=$1
  echo "== building $target"
  # shellcheck disable=SC2046  # the source list splits into words on purpose
  "$CXX" -std=c++20 -O1 -g -Wall -Wextra -I. \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    "fuzz/${target}_fuzzer.cpp" $(sources_of "$target") -o "$BUILD/${target}_fuzzer"
}

run_target() {
  local target=$1 dictionary=()
  [ -f "fuzz/$target.dict" ] && dictionary=("-dict=fuzz/$target.dict")
  echo "== fuzzing $target for $FUZZ_SECONDS s"
  nice -n 10 "$BUILD/${target}_fuzzer" \
    -max_total_time="$FUZZ_SECONDS" -max_len="$(max_len_of "$target")" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "${dictionary[@]}" \
    "fuzz/corpus/$target" "fuzz/seeds/$target" >"$BUILD/$target.log" 2>&1 || {
      echo "$target: the fuzzer stopped with a finding; see $BUILD/$target.log" >&2
      tail -n 30 "$BUILD/$target.log" >&2
      return 1
    }
  grep -E '^#[0-9]+.*DONE|^stat::' "$BUILD/$target.log" || true
}

# Keeps only the corpus inputs that add coverage, counting how often each
# edge runs as libFuzzer does; if that still leaves more than
# FUZZ_CORPUS_LIMIT files (default 300), keeps only those that reach new
# edges, so the repository's corpus stays small.
merge_corpus() {
  local target=$1 corpus="fuzz/corpus/$1"
  merge_into_corpus "$target" -use_counters=1
  if [ "$(find "$corpus" -type f | wc -l)" -gt "${FUZZ_CORPUS_LIMIT:-300}" ]; then
    merge_into_corpus "$target" -use_counters=0
  fi
  echo "$target: corpus kept $(find "$corpus" -type f | wc -l) files," \
    "$(find "$corpus" -type f -exec cat {} + | wc -c) bytes"
}

merge_into_corpus() {
  local target=$1 counters=$2 corpus="fuzz/corpus/$1" merged="$BUILD/$1-merged"
  rm -rf "$merged"
  mkdir -p "$merged"
  nice -n 10 "$BUILD/${target}_fuzzer" -merge=1 "$counters" -max_len="$(max_len_of "$target")" \
    "$merged" "$corpus" >>"$BUILD/$target-merge.log" 2>&1
  grep 'MERGE-OUTER: .* new files' "$BUILD/$target-merge.log" | tail -n 1
  find "$corpus" -type f -delete
  find "$merged" -type f -exec mv -t "$corpus" {} +
  rmdir "$merged"
}

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${ALL_TARGETS[@]}")
mkdir -p "$BUILD"
for target in "${targets[@]}"; do
  sources_of "$target" >/dev/null
  mkdir -p "fuzz/corpus/$target"
  rm -f "$BUILD/$target-merge.log"
  build_target "$target"
  run_target "$target"
  merge_corpus "$target"
done
