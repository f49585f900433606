// Fuzz target for KeyDecoder: arbitrary terminal bytes, read in chunks with
// pauses between them, as a slow or bursty link delivers them, while the
// answer to the start-up query may be on its way.
//
// The input's first byte says whether the answer is expected: from 0x80 it
// is, due (byte - 0x80) * 20 ms after the start, so up to 2.54 s; below
// 0x80 it is not. Then comes a series of chunks, each a control byte and then up to 15
// bytes: the control byte's low four bits give the chunk's length and its
// high four bits pick the pause before it from `pauses` (around the ESC
// timeout, where held bytes are resolved). A length of 0 means no read, only
// a call to expire() when the pause is over.
//
// Checked: nothing crashes; everything decoded is a known kind and no key
// code is 0; after a read nothing already due stays held; after the input
// ends, expire() past the timeout resolves whatever is held into one key at
// most (none for the unfinished start of an answer or a string control) and leaves nothing held; once held bytes are
// due, the decoder goes on as a new one would that expects the same answer; bytes read together decode as they do read
// one at a time at the same moment; and then, once the answer's time is over, "abcde" and a lone ESC decode to exactly
// a, b, c, d, e and Esc, the ESC only once its timeout has passed.
//
// The garbage may hold a terminal's answer to the kitty keyboard query
// ("\x1b[?1u"). The decoder itself has no modes: it reports the answer as
// Decoded::Kind::kitty_flags and decodes every later byte the same way. The
// terminal code reacts to the answer by asking for kitty keys, after which a
// terminal sends Esc as "\x1b[27u" rather than a lone ESC; so both forms of
// Esc are checked after every input.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "console/core/keys.hpp"
#include "console/terminal/keys.hpp"
#include "fuzz/check.hpp"

namespace {

using console::terminal::Decoded;
using console::terminal::KeyDecoder;
using std::chrono::milliseconds;

constexpr milliseconds timeout = KeyDecoder::default_esc_timeout;

constexpr std::array<milliseconds, 16> pauses{
    milliseconds{0},  milliseconds{0},  milliseconds{1},  milliseconds{2},    milliseconds{5},  milliseconds{10},
    milliseconds{19}, milliseconds{20}, milliseconds{21}, milliseconds{30},   milliseconds{40}, milliseconds{100},
    milliseconds{3},  milliseconds{7},  milliseconds{15}, milliseconds{1000},
};

bool is_known_kind(Decoded::Kind kind) {
  return kind == Decoded::Kind::key || kind == Decoded::Kind::kitty_flags || kind == Decoded::Kind::device_attributes ||
         kind == Decoded::Kind::answer;
}

void check_decoded(const std::vector<Decoded>& out) {
  for (const Decoded& item : out) {
    fuzz::check(is_known_kind(item.kind), "decoded item of an unknown kind");
    if (item.kind == Decoded::Kind::key) fuzz::check(item.value != 0, "decoded a key with code 0");
  }
}

// Only what is due later may stay held.
void check_nothing_due(const KeyDecoder& decoder, KeyDecoder::Clock::time_point now) {
  const auto due = decoder.deadline();
  fuzz::check(!due || *due > now, "bytes whose timeout has passed are still held");
}

// Once the timeout of everything held has passed, what was held is resolved
// and the decoder must go on as a new one would: returns what resolving the
// held bytes and then a new decoder give for `chunk`, or nothing while held
// bytes are not yet due.
std::optional<std::vector<Decoded>> expected_after_timeout(const KeyDecoder& decoder, std::string_view chunk,
                                                           KeyDecoder::Clock::time_point now) {
  const auto due = decoder.deadline();
  if (due && *due > now) return std::nullopt;
  std::vector<Decoded> expected;
  KeyDecoder resolved = decoder;
  resolved.expire(now, expected);
  // The unfinished start of a terminal's answer resolves into nothing.
  fuzz::check(expected.size() <= (due ? 1u : 0u), "expire resolved the held bytes into more than one key");
  fuzz::check(!resolved.deadline(), "bytes still held after their timeout");
  KeyDecoder fresh;
  if (const auto answer_due = resolved.answer_due()) fresh.expect_answer(*answer_due);
  fresh.feed(chunk, now, expected);
  return expected;
}

// Feeds the chunks the input describes to `decoder`, and each of their
// bytes on its own at the same moment to `bytewise`: how the bytes of one
// moment are split into reads must not change what they decode to. Returns
// the time of the last chunk.
KeyDecoder::Clock::time_point feed_chunks(std::string_view input, KeyDecoder& decoder, KeyDecoder& bytewise,
                                          KeyDecoder::Clock::time_point now) {
  std::vector<Decoded> out;
  std::vector<Decoded> bytewise_out;
  while (!input.empty()) {
    const auto control = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const std::string_view chunk = input.substr(0, control & 0x0Fu);
    input.remove_prefix(chunk.size());
    now += pauses[control >> 4];
    out.clear();
    bytewise_out.clear();
    const auto expected = expected_after_timeout(decoder, chunk, now);
    if (chunk.empty()) {
      decoder.expire(now, out);
      bytewise.expire(now, bytewise_out);
    } else {
      decoder.feed(chunk, now, out);
      for (std::size_t i = 0; i < chunk.size(); ++i) bytewise.feed(chunk.substr(i, 1), now, bytewise_out);
    }
    check_decoded(out);
    check_nothing_due(decoder, now);
    fuzz::check(!expected || out == *expected, "after the timeout the decoder does not go on as a new one");
    fuzz::check(out == bytewise_out, "bytes fed one at a time decode differently from one read");
    fuzz::check(decoder.deadline() == bytewise.deadline(), "bytes fed one at a time leave a different deadline");
  }
  return now;
}

std::vector<Decoded> keys(std::initializer_list<console::key::Code> codes) {
  std::vector<Decoded> result;
  for (console::key::Code code : codes) result.push_back({Decoded::Kind::key, code});
  return result;
}

// Once nothing is held, the menu keys and Esc must come through unchanged.
void check_menu_keys_decode(KeyDecoder& decoder, KeyDecoder::Clock::time_point now) {
  namespace key = console::key;
  std::vector<Decoded> out;
  decoder.feed("abcde", now, out);
  fuzz::check(out == keys({key::a, key::b, key::c, key::d, key::e}),
              "\"abcde\" after the input did not decode to a b c d e");
  fuzz::check(!decoder.deadline(), "\"abcde\" left bytes held");

  out.clear();
  decoder.feed("\x1b", now, out);
  fuzz::check(out.empty(), "a lone ESC was decoded before its timeout");
  decoder.expire(now + timeout - milliseconds{1}, out);
  fuzz::check(out.empty(), "a lone ESC was decoded 1 ms before its timeout");
  decoder.expire(now + timeout, out);
  fuzz::check(out == keys({key::esc}), "a lone ESC did not become Esc at its timeout");
  fuzz::check(!decoder.deadline(), "bytes held after a lone ESC was resolved");

  out.clear();
  now += 2 * timeout;
  decoder.feed("\x1b[27u", now, out);
  fuzz::check(out == keys({key::esc}), "kitty's \"\\x1b[27u\" did not decode to Esc");
  fuzz::check(!decoder.deadline(), "bytes held after kitty's Esc");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto start = KeyDecoder::Clock::time_point{} + std::chrono::hours{1};
  KeyDecoder decoder;
  KeyDecoder bytewise;
  constexpr unsigned answer_expected = 0x80;
  constexpr milliseconds answer_step{20};
  if (data[0] >= answer_expected) {
    const auto due = start + (data[0] - answer_expected) * answer_step;
    decoder.expect_answer(due);
    bytewise.expect_answer(due);
  }
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto now = feed_chunks(input, decoder, bytewise, start);

  // Every input byte accounted for: whatever is still held comes out as one
  // key when its time is up, and then nothing is left.
  const bool was_holding = decoder.deadline().has_value();
  now = std::max(now + timeout, decoder.deadline().value_or(now));
  std::vector<Decoded> out;
  decoder.expire(now, out);
  check_decoded(out);
  fuzz::check(out.size() <= (was_holding ? 1u : 0u),
              "expire after the input resolved the held bytes into more than one key");
  fuzz::check(!decoder.deadline(), "bytes still held after the timeout");

  // A lone ESC waits for an answer still expected: the checks below come
  // once its time is over.
  now = std::max(now, decoder.answer_due().value_or(now));
  decoder.expire(now, out);
  fuzz::check(out.size() <= (was_holding ? 1u : 0u), "the answer's time over resolved more");
  check_menu_keys_decode(decoder, now);
  return 0;
}
