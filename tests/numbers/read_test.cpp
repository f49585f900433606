#include "numbers/read.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "extended/bits.hpp"

namespace {

using numbers::read_number;
using numbers::scan_number;

constexpr int end_of_input = std::char_traits<char>::eof();

// Compares floats bit for bit, so that -0 and 0 differ.
std::uint32_t bits_of(float value) { return extended::copy_bits<std::uint32_t>(value); }

// A decimal just above the midpoint 1 + 2^-24 between the floats 1 and
// 1 + 2^-23, by about 2^-93. Correctly rounded it is 1 + 2^-23, but the
// extended value (64-bit significand) nearest to it is the midpoint
// itself, which then rounds to the even float 1.
const std::string just_above_midpoint_after_one = "1.0000000596046447753906250001";

struct ScanCase {
  const char* text;
  std::size_t length;
  float value;
};

const ScanCase scan_cases[] = {
    {"", 0, 0.0f},
    {"5", 1, 5.0f},
    {"-2.5e1x", 6, -25.0f},
    {"5.", 2, 5.0f},
    {".5", 2, 0.5f},
    {"1.2.3", 3, 1.2f},
    {"1e", 1, 1.0f},
    {"1e+", 1, 1.0f},
    {"1E-x", 1, 1.0f},
    {"1e5", 3, 1e5f},
    {"1e5e6", 3, 1e5f},
    {"1E+2", 4, 100.0f},
    {"2.e-1", 5, 0.2f},
    {"0x10", 1, 0.0f},
    {"1e39", 4, FLT_MAX},
    {"-3.5e38", 7, -FLT_MAX},
    {"3.4028235e38", 12, FLT_MAX},
    {"1e-50", 5, 0.0f},
    {"-1e-50", 6, -0.0f},
    {"-0", 2, -0.0f},
    {".", 0, 0.0f},
    {"+.", 0, 0.0f},
    {".e1", 0, 0.0f},
    {"-e1", 0, 0.0f},
    {"--1", 0, 0.0f},
    {"+-1", 0, 0.0f},
    {" 5", 0, 0.0f},  // blanks are the stream reader's business
    {"inf", 0, 0.0f},
    {"nan", 0, 0.0f},
    {"e5", 0, 0.0f},
};

TEST(ScanNumber, FindsTheLongestNumberAtTheStart) {
  for (const ScanCase& c : scan_cases) {
    SCOPED_TRACE(c.text);
    const numbers::ScannedNumber scanned = scan_number(c.text);
    EXPECT_EQ(scanned.length, c.length);
    EXPECT_EQ(bits_of(scanned.value), bits_of(c.value));
  }
}

TEST(ScanNumber, ConvertsInExtendedPrecisionBeforeSingle) {
  // Rounding straight to float would give the other neighbour.
  ASSERT_EQ(std::strtof(just_above_midpoint_after_one.c_str(), nullptr), std::nextafter(1.0f, 2.0f));
  const numbers::ScannedNumber scanned = scan_number(just_above_midpoint_after_one);
  EXPECT_EQ(scanned.length, just_above_midpoint_after_one.size());
  EXPECT_EQ(scanned.value, 1.0f);
}

struct ReadCase {
  std::string name;
  std::string input;
  std::vector<float> values;  // the reads that succeed, in order
  bool then_fails;            // one more read fails
  int next;                   // what get() gives after the reads (and clearing a failure)
};

std::vector<ReadCase> read_cases() {
  const float max = FLT_MAX;
  return {
      {"three on one line", "1 5 9", {1, 5, 9}, false, end_of_input},
      {"point first", ".5", {0.5f}, false, end_of_input},
      {"point last", "5.", {5}, false, end_of_input},
      {"plus sign", "+3", {3}, false, end_of_input},
      {"negative zero", "-0", {-0.0f}, false, end_of_input},
      {"one tenth", "0.1", {0.1f}, false, end_of_input},
      {"exponent", "2.5e3 ", {2500}, false, ' '},
      {"too large", "1e39", {max}, false, end_of_input},
      {"too large negative", "-1e39", {-max}, false, end_of_input},
      {"beyond extended", "1e5000", {max}, false, end_of_input},
      {"beyond extended negative", "-1e5000", {-max}, false, end_of_input},
      {"too small", "1e-50", {0}, false, end_of_input},
      {"letters", "abc", {}, true, 'a'},
      {"number then letters", "12abc", {12}, false, 'a'},
      {"number then a letter then a number", "1 x 2", {1}, true, 'x'},
      {"empty lines first", "\n\n  7", {7}, false, end_of_input},
      {"exponent mark alone", "1e", {1}, false, 'e'},
      {"exponent mark and sign", "1e+x", {1}, false, 'e'},
      {"exponent mark and sign at the end", "4E-", {4}, false, 'E'},
      {"sign alone", "-", {}, true, '-'},
      {"point alone", ".", {}, true, '.'},
      {"sign and point", "+.", {}, true, '+'},
      {"sign and point before a line end", "+.\n", {}, true, '+'},
      {"sign, point and exponent", "+.e5", {}, true, '+'},
      {"nothing", "", {}, true, end_of_input},
      {"only blanks", " \n\t ", {}, true, end_of_input},
      {"ten thousand digits of thirds", "3." + std::string(9999, '3'), {10.0f / 3.0f}, false, end_of_input},
      {"ten thousand digits, mostly leading zeros", std::string(9999, '0') + "7 ", {7}, false, ' '},
      {"rounded twice", just_above_midpoint_after_one, {1}, false, end_of_input},
  };
}

TEST(ReadNumber, ReadsNumbersFromAStream) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    for (const float expected : c.values) {
      float value = 42;
      ASSERT_TRUE(read_number(in, value));
      EXPECT_EQ(bits_of(value), bits_of(expected)) << value;
    }
    if (c.then_fails) {
      float value = 42;
      EXPECT_FALSE(read_number(in, value));
      EXPECT_EQ(value, 42);
      EXPECT_TRUE(in.fail());
    }
    EXPECT_FALSE(in.bad());
    // The input is at its end exactly when nothing is left for get().
    EXPECT_EQ(in.eof(), c.next == end_of_input);
    in.clear();
    EXPECT_EQ(in.get(), c.next);
  }
}

// Hands out one character at a time, as a terminal line does, and keeps
// nothing that could be put back.
class OneCharacterBuffer : public std::streambuf {
 public:
  explicit OneCharacterBuffer(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    if (next_ == text_.size()) {
      return traits_type::eof();
    }
    current_ = text_[next_++];
    setg(&current_, &current_, &current_ + 1);
    return traits_type::to_int_type(current_);
  }

 private:
  std::string text_;
  std::size_t next_ = 0;
  char current_ = 0;
};

TEST(ReadNumber, ReadsThroughABufferThatRefillsPerCharacter) {
  OneCharacterBuffer buffer("  42;");
  std::istream in(&buffer);
  float value = 0;
  ASSERT_TRUE(read_number(in, value));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(in.get(), ';');
}

TEST(ReadNumber, MarksTheStreamBadWhenCharactersCannotBePutBack) {
  OneCharacterBuffer buffer("1e+x");
  std::istream in(&buffer);
  float value = 0;
  EXPECT_FALSE(read_number(in, value));
  EXPECT_TRUE(in.bad());
}

}  // namespace
