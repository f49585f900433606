// UTF-8 characters at the edges of each length: the lead bytes C2 and DF
// open two bytes, E0 and EF three, F0 and F4 four. Each character is one
// foreign character, and the key after it is not swallowed nor doubled; in
// a string control the same characters are skipped whole, their 0x9C
// continuation bytes no ST.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/terminal/keys.hpp"

namespace console::terminal {
namespace {

using namespace std::chrono_literals;
using Output = std::vector<Decoded>;

const Decoded foreign{Decoded::Kind::key, key::foreign_character};
const Decoded a_key{Decoded::Kind::key, key::a};

Output decode(const std::string& bytes) {
  KeyDecoder decoder;
  Output out;
  const KeyDecoder::Clock::time_point t0{};
  decoder.feed(bytes, t0, out);
  decoder.expire(t0 + 1h, out);
  return out;
}

struct Character {
  const char* name;
  std::string lead;
  int continuations;
};

const Character characters[] = {
    {"C2, the first lead of two bytes", "\xC2", 1},   {"DF, the last lead of two bytes", "\xDF", 1},
    {"E0, the first lead of three bytes", "\xE0", 2}, {"EF, the last lead of three bytes", "\xEF", 2},
    {"F0, the first lead of four bytes", "\xF0", 3},  {"F4, the last lead of four bytes", "\xF4", 3},
};

TEST(Utf8LeadBytes, EachLengthsFirstAndLastLeadOpenAWholeCharacter) {
  for (const Character& c : characters) {
    SCOPED_TRACE(c.name);
    for (const char* continuation : {"\x80", "\x9C", "\xBF"}) {
      std::string character = c.lead;
      for (int k = 0; k < c.continuations; ++k) character += continuation;
      EXPECT_EQ(decode(character + "a"), (Output{foreign, a_key}))
          << "continuation bytes " << int(static_cast<unsigned char>(continuation[0]));
      // Inside an OSC string, ended by BEL after the character.
      EXPECT_EQ(decode("\033]0;" + character + "\aa"), (Output{a_key}));
      // A character one continuation byte short is one foreign character,
      // and the key after it stands.
      EXPECT_EQ(decode(character.substr(0, character.size() - 1) + "a"), (Output{foreign, a_key}));
    }
  }
}

}  // namespace
}  // namespace console::terminal
