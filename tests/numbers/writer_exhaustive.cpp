// Checks format_number against the writer's reference
// (tests/support/number_writer_reference.hpp) for every one of the 2^32
// float bit patterns. Prints the time taken, the number of failures and the
// first few failing patterns; exits 1 if any failed.
//
// Usage: writer_exhaustive [threads]   (default: one per core)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "extended/bits.hpp"
#include "tests/support/number_writer_reference.hpp"

namespace {

constexpr std::uint64_t pattern_count = std::uint64_t{1} << 32;
constexpr std::uint64_t block_size = std::uint64_t{1} << 20;  // patterns a thread takes at a time
constexpr std::size_t failures_shown = 10;

struct Failure {
  std::uint32_t bits;
  std::string text;
  const char* reason;
};

// What one thread found. Each thread takes its blocks in increasing order,
// so the first failures it keeps are its lowest ones.
struct Findings {
  std::uint64_t failure_count = 0;
  std::vector<Failure> first_failures;

  void record(std::uint32_t bits, std::string_view text, const char* reason) {
    ++failure_count;
    if (first_failures.size() < failures_shown) {
      first_failures.push_back({bits, std::string(text), reason});
    }
  }
};

void check_block(std::uint64_t first, Findings& findings) {
  testing_support::NumberBuffer buffer;
  for (std::uint64_t pattern = first; pattern < first + block_size; ++pattern) {
    const auto bits = static_cast<std::uint32_t>(pattern);
    std::string_view text;
    if (const char* reason = testing_support::write_and_check(bits, text, buffer)) {
      findings.record(bits, text, reason);
    }
  }
}

void check_blocks(std::atomic<std::uint64_t>& next_block, Findings& findings) {
  for (;;) {
    const std::uint64_t first = next_block.fetch_add(block_size);
    if (first >= pattern_count) return;
    check_block(first, findings);
  }
}

// All threads' findings together, keeping the lowest failing patterns.
Findings combined(const std::vector<Findings>& per_thread) {
  Findings all;
  for (const Findings& findings : per_thread) {
    all.failure_count += findings.failure_count;
    all.first_failures.insert(all.first_failures.end(), findings.first_failures.begin(), findings.first_failures.end());
  }
  std::sort(all.first_failures.begin(), all.first_failures.end(),
            [](const Failure& a, const Failure& b) { return a.bits < b.bits; });
  if (all.first_failures.size() > failures_shown) all.first_failures.resize(failures_shown);
  return all;
}

unsigned thread_count(int argc, char** argv) {
  if (argc > 1) return static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned threads = thread_count(argc, argv);
  std::printf("checking all %llu float bit patterns on %u threads\n", static_cast<unsigned long long>(pattern_count),
              threads);
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  std::vector<Findings> per_thread(threads);
  std::atomic<std::uint64_t> next_block{0};
  std::vector<std::thread> workers;
  for (Findings& findings : per_thread) {
    workers.emplace_back(check_blocks, std::ref(next_block), std::ref(findings));
  }
  for (std::thread& worker : workers) worker.join();
  const Findings results = combined(per_thread);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::printf("time: %.1f s\n", elapsed.count());
  std::printf("failures: %llu\n", static_cast<unsigned long long>(results.failure_count));
  for (const Failure& failure : results.first_failures) {
    std::printf("  bits 0x%08x value %.9g written \"%s\": %s\n", failure.bits,
                static_cast<double>(extended::copy_bits<float>(failure.bits)), failure.text.c_str(), failure.reason);
  }
  return results.failure_count == 0 ? 0 : 1;
}
