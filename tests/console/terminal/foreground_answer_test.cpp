// The terminal's answer to the foreground colour query (OSC 10 ; ?): the
// PC colour to start in, and never a key, whatever its form or its pieces.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/core/screen.hpp"
#include "console/terminal/keys.hpp"

namespace console::terminal {
namespace {

using namespace std::chrono_literals;
using Output = std::vector<Decoded>;

// Feeds byte strings to a KeyDecoder as a terminal would send them and compares the items it gives
// with an expected list. One test runs a table of answers through a helper that makes a new
// decoder for each; the other cuts a single answer in two at each position. Both announce the
// answer with expect_answer before the first feed, and end with a late expire so that held bytes
// come out before the comparison.
Decoded told(int colour) { return {Decoded::Kind::foreground, static_cast<std::uint16_t>(colour)}; }
const Decoded attributes{Decoded::Kind::device_attributes, 0};
const Decoded a_key{Decoded::Kind::key, key::a};

// Time here is only the numbers passed in, so nothing sleeps. Without the last expire, bytes still
// held would be missing from the result and a stray key could go unnoticed.
Output decode(const std::string& bytes) {
  KeyDecoder decoder;
  Output out;
  const KeyDecoder::Clock::time_point t0{};
  decoder.expect_answer(t0 + 1s);
  decoder.feed(bytes, t0, out);
  decoder.expire(t0 + 1h, out);
  return out;
}

TEST(ForegroundAnswer, GivesThePcColourToStartIn) {
  struct Case {
    const char* name;
    std::string bytes;
    // Empty means neither a colour nor a key: a rejected answer must not come out as typed
    // characters.
    Output expected;
  };
  // A channel counts relative to its number of digits: 5 of f is a third, just as 5555 of ffff is.
  // Literals are split after some hex escapes because "\x9d10" would be read as one escape.
  const std::vector<Case> cases = {
      {"green in four digits, ended by ST", "\033]10;rgb:0000/aaaa/0000\033\\", {told(green)}},
      {"green ended by BEL", "\033]10;rgb:0000/aaaa/0000\a", {told(green)}},
      {"in two digits", "\033]10;rgb:ff/ff/ff\033\\", {told(white)}},
      {"in one digit", "\033]10;rgb:f/f/5\033\\", {told(yellow)}},
      {"in three digits", "\033]10;rgb:0aa/aaa/aaa\033\\", {told(cyan)}},
      {"upper-case digits", "\033]10;rgb:AAAA/AAAA/AAAA\033\\", {told(light_gray)}},
      {"the 8-bit OSC and ST",
       "\x9d"
       "10;rgb:0000/aaaa/0000\x9c",
       {told(green)}},
      {"black (xterm's default text): light gray", "\033]10;rgb:0000/0000/0000\033\\", {told(light_gray)}},
      {"a light theme's dark gray: light gray", "\033]10;rgb:3333/3333/3333\033\\", {told(light_gray)}},
      {"then the device attributes and a key",
       "\033]10;rgb:0000/aaaa/0000\033\\\033[?62;22ca",
       {told(green), attributes, a_key}},
      {"the background's answer tells nothing", "\033]11;rgb:0000/0000/aaaa\033\\", {}},
      {"a colour by name tells nothing", "\033]10;green\033\\", {}},
      {"five digits tell nothing", "\033]10;rgb:00000/aaaa/0000\033\\", {}},
      {"a channel short tells nothing", "\033]10;rgb:0000/aaaa\033\\", {}},
      {"a channel more tells nothing", "\033]10;rgb:0000/aaaa/0000/0000\033\\", {}},
      {"no digit in a channel tells nothing", "\033]10;rgb:0000//0000\033\\", {}},
      {"not hex tells nothing", "\033]10;rgb:00g0/aaaa/0000\033\\", {}},
      {"a DCS string of the same text tells nothing", "\033P10;rgb:0000/aaaa/0000\033\\", {}},
      {"cut short by CAN, which is a key of its own (Ctrl-X), then a",
       "\033]10;rgb:0000/aa\x18"
       "a",
       {Decoded{Decoded::Kind::key, 0x2D18}, a_key}},
      {"longer than is kept tells nothing", "\033]10;rgb:0000/aaaa/0000" + std::string(100, ' ') + "\033\\", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.expected);
  }
}

// Over a slow link the answer comes in pieces further apart than a lone
// Esc's timeout; while it is expected they wait for each other, and no piece
// becomes a key.
TEST(ForegroundAnswer, InPiecesOverASlowLinkIsStillOneAnswer) {
  const std::string answer = "\033]10;rgb:0000/aaaa/0000\033\\\033[?1;2c";
  // Starts at 1 and stops before the size, so neither piece is empty.
  for (std::size_t cut = 1; cut < answer.size(); ++cut) {
    SCOPED_TRACE(cut);
    KeyDecoder decoder;
    Output out;
    const KeyDecoder::Clock::time_point t0{};
    decoder.expect_answer(t0 + 1500ms);
    decoder.feed(answer.substr(0, cut), t0, out);
    // With cut at 2 the decoder holds ESC ], which would be Alt-] if this call let it time out.
    decoder.expire(t0 + 300ms, out);
    decoder.feed(answer.substr(cut), t0 + 300ms, out);
    decoder.expire(t0 + 1h, out);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(out, (Output{told(green), attributes}));
  }
}

}  // namespace
}  // namespace console::terminal
