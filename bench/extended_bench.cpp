// The cost of Extended, the integer-coded extended precision, next to the
// long double it replaces (the x87 unit on x86-64): the four operations,
// the conversions, decimal reading, and formula d's power.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "extended/extended.hpp"
#include "formulas/formulas.hpp"
#include "numbers/read.hpp"

namespace {

using extended::Extended;

// Gives 4095 neighbouring pairs in binary and 4094 triples in formula_d_sum. Their item counts
// subtract 1 and 2 from this size in unsigned arithmetic, so it must not drop below 2.
constexpr std::size_t operand_count = 4096;

// Worksheet-like operands: floats of moderate size, either sign.
const std::vector<float>& operands() {
  // Built once, on the first call, from a fixed seed, so every benchmark in a run works on the
  // same values. The returned reference stays valid until the program ends.
  static const std::vector<float> made = [] {
    std::mt19937 random(20261224);
    std::uniform_real_distribution<float> exponent(-20.0f, 20.0f);
    std::bernoulli_distribution negative(0.3);
    std::vector<float> values;
    for (std::size_t i = 0; i < operand_count; ++i) {
      // Magnitudes run from about 1.2345e-20 to 1.2345e20, so no operand is zero, subnormal or
      // infinite as a float. An exponent of 2 gives 123.45 or -123.45.
      values.push_back((negative(random) ? -1.0f : 1.0f) * std::pow(10.0f, exponent(random)) * 1.2345f);
    }
    return values;
  }();
  return made;
}

template <typename Number>
const std::vector<Number>& converted() {
  // Each Number type gets its own static vector, made from the same floats in the same order, so
  // both sides of a comparison see equal inputs.
  static const std::vector<Number> made = [] {
    std::vector<Number> values;
    for (const float value : operands()) values.push_back(Number(value));
    return values;
  }();
  return made;
}

// Applies `op` to neighbouring operands, one result per item.
template <typename Number, typename Op>
void binary(benchmark::State& state, Op op) {
  // Fetched before the timed loop, so that building and converting the operands on the first call
  // is not measured.
  const std::vector<Number>& values = converted<Number>();
  for (auto _ : state) {
    // Writing i + 1 on the left keeps values[i + 1] in range and avoids an unsigned wrap if the
    // vector were empty.
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
      // No result feeds the next operation, so the processor may overlap them: this measures
      // throughput rather than the latency of a dependent chain.
      Number result = op(values[i], values[i + 1]);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (values.size() - 1)));
}

void BM_extended_add(benchmark::State& s) {
  // Each lambda has its own type, so binary is instantiated per operation and the compiler can
  // inline the call.
  binary<Extended>(s, [](Extended a, Extended b) { return a + b; });
}
void BM_extended_multiply(benchmark::State& s) {
  binary<Extended>(s, [](Extended a, Extended b) { return a * b; });
}
void BM_extended_divide(benchmark::State& s) {
  binary<Extended>(s, [](Extended a, Extended b) { return a / b; });
}
void BM_long_double_add(benchmark::State& s) {
  binary<long double>(s, [](long double a, long double b) { return a + b; });
}
void BM_long_double_multiply(benchmark::State& s) {
  binary<long double>(s, [](long double a, long double b) { return a * b; });
}
void BM_long_double_divide(benchmark::State& s) {
  binary<long double>(s, [](long double a, long double b) { return a / b; });
}
// Registration order is the order of the report, so each Extended line is followed by its long
// double counterpart.
BENCHMARK(BM_extended_add);
BENCHMARK(BM_long_double_add);
BENCHMARK(BM_extended_multiply);
BENCHMARK(BM_long_double_multiply);
BENCHMARK(BM_extended_divide);
BENCHMARK(BM_long_double_divide);

// One whole worksheet expression, as formula d stores its sum: from floats,
// three operations, back to a float.
template <typename Number>
void formula_d_sum(benchmark::State& state) {
  // Takes the raw floats, not converted(), because here the conversions belong to the measured
  // work.
  const std::vector<float>& values = operands();
  for (auto _ : state) {
    for (std::size_t i = 0; i + 2 < values.size(); ++i) {
      const float pakape = values[i];
      const float a1 = values[i + 1];
      const float q = values[i + 2];
      // Intermediates stay in Number and only the quotient is rounded to float. With 8, 3 and 2
      // this is (8 - 1) * 3 / (2 - 1) = 21.
      const auto rez = static_cast<float>((Number(pakape) - Number(1)) * Number(a1) / (Number(q) - Number(1)));
      benchmark::DoNotOptimize(rez);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (values.size() - 2)));
}
void BM_extended_worksheet_expression(benchmark::State& s) { formula_d_sum<Extended>(s); }
void BM_long_double_worksheet_expression(benchmark::State& s) { formula_d_sum<long double>(s); }
BENCHMARK(BM_extended_worksheet_expression);
BENCHMARK(BM_long_double_worksheet_expression);

// Numbers as they are typed: short decimals, sometimes with an exponent.
const std::vector<std::string>& typed_numbers() {
  static const std::vector<std::string> made = [] {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> whole(0, 99999);
    std::uniform_int_distribution<int> fraction(0, 999);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::vector<std::string> texts;
    for (int i = 0; i < 1024; ++i) {
      std::string text = std::to_string(whole(random));
      text += '.';
      // The fraction is written without leading zeros, so a drawn 7 becomes ".7", not ".007".
      text += std::to_string(fraction(random));
      // One text in four, 256 of the 1024, gets an exponent, giving forms such as "12345.67e-12";
      // to_string supplies the minus sign.
      if (i % 4 == 0) {
        text += 'e';
        text += std::to_string(exponent(random));
      }
      texts.push_back(text);
    }
    return texts;
  }();
  return made;
}

void BM_extended_read_typed(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : typed_numbers()) benchmark::DoNotOptimize(extended::decimal_to_extended(text));
  }
  // One item is one text read, so the rate compares directly with the strtold benchmark over the
  // same list.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * typed_numbers().size()));
}
void BM_strtold_read_typed(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : typed_numbers()) benchmark::DoNotOptimize(std::strtold(text.c_str(), nullptr));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * typed_numbers().size()));
}
BENCHMARK(BM_extended_read_typed);
BENCHMARK(BM_strtold_read_typed);

// The hardest text to read: a 40-digit midpoint-like number near the
// subnormals, which needs the widest big integers.
void BM_extended_read_tiny(benchmark::State& state) {
  // Close to half of the smallest x87 subnormal, about 3.645e-4951, so the late digits decide
  // whether it rounds to that or to zero. Keep it identical to the text in BM_strtold_read_tiny.
  const std::string text = "1.822599765941237301264202966809709908199e-4951";
  for (auto _ : state) benchmark::DoNotOptimize(extended::decimal_to_extended(text));
}
void BM_strtold_read_tiny(benchmark::State& state) {
  const std::string text = "1.822599765941237301264202966809709908199e-4951";
  for (auto _ : state) benchmark::DoNotOptimize(std::strtold(text.c_str(), nullptr));
}
BENCHMARK(BM_extended_read_tiny)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_strtold_read_tiny)->Unit(benchmark::kMicrosecond);

// Formula d's power for more terms than a float can count: a ratio next
// to 1 keeps it finite (about e^2 for 2^24 + 2 terms, e^8192 for 2^37).
void power_of(benchmark::State& state, float q, float n) {
  for (auto _ : state) {
    // Hides the constant arguments from the optimiser on each pass, so the power can't be computed
    // ahead of the loop.
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(n);
    // A fresh worksheet for each pass keeps what build_power stored from reaching the next one;
    // creating it is part of the measured time.
    formulas::Worksheet w;
    w.q = q;
    w.n = n;
    formulas::build_power(w);
    benchmark::DoNotOptimize(w.pakape);
  }
}
void power_with_powl(benchmark::State& state, float q, float n) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(n);
    // The casts select the long double overload of std::pow; the outer one includes the final
    // rounding to float in the time.
    benchmark::DoNotOptimize(static_cast<float>(std::pow(static_cast<long double>(q), static_cast<long double>(n))));
  }
}
// The next float after 1, that is 1 + 2^-23.
constexpr float smallest_ratio_above_one = 1.0f + FLT_EPSILON;
void BM_extended_power_n_16777218(benchmark::State& s) { power_of(s, smallest_ratio_above_one, 16777218.0f); }
void BM_powl_n_16777218(benchmark::State& s) { power_with_powl(s, smallest_ratio_above_one, 16777218.0f); }
// The ratio is 1 - 2^-24, the float just below 1, so the power is about e^-8192: still within long
// double's range, but zero once rounded to float.
void BM_extended_power_n_2_to_37(benchmark::State& s) { power_of(s, 1.0f - FLT_EPSILON / 2, 137438953472.0f); }
void BM_powl_n_2_to_37(benchmark::State& s) { power_with_powl(s, 1.0f - FLT_EPSILON / 2, 137438953472.0f); }
void BM_extended_power_n_1e30(benchmark::State& s) { power_of(s, smallest_ratio_above_one, 1e30f); }
// Here n * 2^-23 is about 1.2e23, so the power overflows even long double and this times the
// infinite case.
void BM_powl_n_1e30(benchmark::State& s) { power_with_powl(s, smallest_ratio_above_one, 1e30f); }
BENCHMARK(BM_extended_power_n_16777218)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_powl_n_16777218)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_extended_power_n_2_to_37)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_powl_n_2_to_37)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_extended_power_n_1e30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_powl_n_1e30)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace; it runs what the BENCHMARK lines
// registered during static initialisation.
BENCHMARK_MAIN();
