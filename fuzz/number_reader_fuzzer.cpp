// Fuzz target for read_number: arbitrary bytes read as numbers, one after
// another until a read fails, from two kinds of stream: an istringstream
// holding all the bytes, and a stream buffer that hands them out one at a
// time, so that every character needs a refill.
//
// Checked for every read: either it succeeds, has consumed at least one
// character after the leading blanks, took the longest number standing
// there, and stored a finite value of at most FLT_MAX that equals
// scan_number of the consumed text; or it fails, consumed nothing after the
// leading blanks and left the value unchanged. Both streams must read the
// same numbers and stop at the same place.

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "extended/bits.hpp"
#include "fuzz/check.hpp"
#include "numbers/read.hpp"

namespace {

using numbers::read_number;
using numbers::scan_number;

// Hands out one character per underflow. What was handed out stays in the
// get area, so characters can be put back, as with any buffer that keeps
// what it has read.
class OneAtATimeBuffer : public std::streambuf {
 public:
  explicit OneAtATimeBuffer(std::string_view text) : text_(text) { setg(text_.data(), text_.data(), text_.data()); }

 protected:
  int_type underflow() override {
    if (gptr() == text_.data() + text_.size()) return traits_type::eof();
    setg(eback(), gptr(), gptr() + 1);
    return traits_type::to_int_type(*gptr());
  }

  // Only telling the position is needed.
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
    if (offset != 0 || direction != std::ios_base::cur) return pos_type(off_type(-1));
    return pos_type(gptr() - eback());
  }

 private:
  std::string text_;
};

// The buffer's position, whatever state the stream is in.
std::size_t position(std::istream& in) {
  const auto at = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  fuzz::check(at != std::streampos(-1), "cannot tell the stream position");
  return static_cast<std::size_t>(static_cast<std::streamoff>(at));
}

// What the stream skips before a number: isspace in the "C" locale.
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

std::size_t count_blanks(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && is_blank(text[count])) ++count;
  return count;
}

std::uint32_t bits_of(float value) { return extended::copy_bits<std::uint32_t>(value); }

// A value no read of the input can give by accident: a NaN.
const float untouched = extended::copy_bits<float>(0x7FC0BEEFu);

struct Reading {
  bool succeeded;
  std::uint32_t value_bits;
  std::size_t end;

  friend bool operator==(const Reading&, const Reading&) = default;
};

void check_success(std::string_view number_text, std::string_view rest, float value) {
  fuzz::check(!number_text.empty(), "read succeeded without consuming a character");
  fuzz::check(std::isfinite(value) && std::fabs(value) <= FLT_MAX, "read stored a value that is not finite");
  const numbers::ScannedNumber scanned = scan_number(number_text);
  fuzz::check(scanned.length == number_text.size(), "read consumed more than a number");
  fuzz::check(bits_of(scanned.value) == bits_of(value),
              "read stored a value other than scan_number gives for its text");
  fuzz::check(scan_number(rest).length == number_text.size(), "read did not take the longest number");
}

void check_failure(std::string_view number_text, std::string_view rest, float value) {
  fuzz::check(number_text.empty(), "failed read consumed characters after the blanks");
  fuzz::check(bits_of(value) == bits_of(untouched), "failed read changed the value");
  fuzz::check(scan_number(rest).length == 0, "read failed where a number stands");
}

// Reads numbers until a read fails, checking each one.
std::vector<Reading> read_all(std::string_view text, std::istream& in) {
  std::vector<Reading> readings;
  for (;;) {
    const std::size_t start = position(in);
    float value = untouched;
    const bool succeeded = read_number(in, value);
    const std::size_t end = position(in);
    fuzz::check(start <= end && end <= text.size(), "stream position out of range");
    fuzz::check(succeeded == !in.fail(), "result disagrees with the stream state");

    const std::size_t number_start = start + count_blanks(text.substr(start));
    fuzz::check(end >= number_start || !succeeded, "read stopped inside the blanks");
    const std::string_view rest = text.substr(number_start);
    const std::string_view number_text =
        end > number_start ? text.substr(number_start, end - number_start) : std::string_view{};
    if (succeeded) {
      check_success(number_text, rest, value);
    } else {
      fuzz::check(end == number_start, "failed read stopped inside the blanks");
      check_failure(number_text, rest, value);
    }
    readings.push_back({succeeded, bits_of(value), end});
    if (!succeeded) return readings;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::istringstream whole(text);
  const std::vector<Reading> from_whole = read_all(text, whole);

  OneAtATimeBuffer buffer(text);
  std::istream trickle(&buffer);
  const std::vector<Reading> from_trickle = read_all(text, trickle);

  fuzz::check(from_whole == from_trickle, "one character at a time reads differently from a whole string");
  return 0;
}
