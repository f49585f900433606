// The worksheet's number writer against printf's "%f" over the same million
// values, and formula d's power loop at its two extremes of n.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "formulas/formulas.hpp"
#include "numbers/format.hpp"

namespace {

constexpr std::size_t value_count = 1'000'000;

// A fixed mix, made once: whole numbers, short decimal fractions, values
// spread over many magnitudes (both signs), and plain values around zero.
std::vector<float> make_mixed_values() {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> whole(-1'000'000, 1'000'000);
  std::uniform_int_distribution<int> thousandths(0, 999);
  std::uniform_real_distribution<float> exponent(-10.0f, 30.0f);
  std::uniform_real_distribution<float> plain(-1000.0f, 1000.0f);
  std::bernoulli_distribution negative(0.3);
  std::vector<float> made;
  made.reserve(value_count);
  while (made.size() < value_count) {
    switch (kind(random)) {
      case 0: made.push_back(float(whole(random))); break;
      case 1: made.push_back(float(whole(random) % 1000) + float(thousandths(random)) / 1000.0f); break;
      case 2: made.push_back((negative(random) ? -1.0f : 1.0f) * std::pow(10.0f, exponent(random))); break;
      default: made.push_back(plain(random)); break;
    }
  }
  return made;
}

// The same mix without the huge ones, where "%f" has long digit strings to
// write: only magnitudes below ten million, as a worked example shows.
std::vector<float> make_moderate_values() {
  std::vector<float> made = make_mixed_values();
  for (float& value : made)
    if (std::fabs(value) >= 1e7f) value = std::fmod(value, 1e7f);
  return made;
}

// Argument 0: the mixed set; 1: the moderate set.
const std::vector<float>& sample_values(int64_t set) {
  static const std::vector<float> mixed = make_mixed_values();
  static const std::vector<float> moderate = make_moderate_values();
  return set == 0 ? mixed : moderate;
}

// Time per value, shown next to the time for the whole million.
void count_values(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * value_count));
  state.counters["per_value"] = benchmark::Counter(
      double(value_count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_format_number_million(benchmark::State& state) {
  const std::vector<float>& values = sample_values(state.range(0));
  char text[numbers::max_number_chars];
  for (auto _ : state) {
    std::size_t written = 0;
    for (float value : values) {
      written += static_cast<std::size_t>(numbers::format_number(value, text) - text);
      benchmark::DoNotOptimize(text);
    }
    benchmark::DoNotOptimize(written);
  }
  count_values(state);
}
BENCHMARK(BM_format_number_million)->ArgName("moderate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_snprintf_f_million(benchmark::State& state) {
  const std::vector<float>& values = sample_values(state.range(0));
  char text[64];
  for (auto _ : state) {
    std::size_t written = 0;
    for (float value : values) {
      written += static_cast<std::size_t>(std::snprintf(text, sizeof text, "%f", double(value)));
      benchmark::DoNotOptimize(text);
    }
    benchmark::DoNotOptimize(written);
  }
  count_values(state);
}
BENCHMARK(BM_snprintf_f_million)->ArgName("moderate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Formula d's power: the counting loop runs n steps whatever q is, so q is
// barely above 1 to keep the product finite along the way.
void power_at(benchmark::State& state, float n) {
  for (auto _ : state) {
    formulas::Worksheet w;
    w.q = 1.0000001f;
    w.n = n;
    formulas::build_power(w);
    benchmark::DoNotOptimize(w.pakape);
    benchmark::DoNotOptimize(w.i);
  }
}

void BM_build_power_n_16777216(benchmark::State& state) { power_at(state, 16777216.0f); }
BENCHMARK(BM_build_power_n_16777216)->Unit(benchmark::kMillisecond);

void BM_build_power_n_1e30(benchmark::State& state) { power_at(state, 1e30f); }
BENCHMARK(BM_build_power_n_1e30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
