#include "console/terminal/keys.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/layout_cases.hpp"

namespace console::terminal {

// Readable failure messages: key codes in hex.
void PrintTo(const Decoded& item, std::ostream* os) {
  char text[32];
  const char* kind = item.kind == Decoded::Kind::key                 ? "key"
                     : item.kind == Decoded::Kind::kitty_flags       ? "kitty_flags"
                     : item.kind == Decoded::Kind::device_attributes ? "device_attributes"
                                                                     : "answer";
  std::snprintf(text, sizeof text, "%s 0x%04X", kind, static_cast<unsigned>(item.value));
  *os << text;
}

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Time = KeyDecoder::Clock::time_point;
using Output = std::vector<Decoded>;

const Time t0{};
constexpr auto long_after = 1h;  // well past any timeout
constexpr auto string_pause = KeyDecoder::string_timeout;

Decoded k(key::Code code) { return {Decoded::Kind::key, code}; }

const Decoded unknown = k(key::unknown_sequence);
const Decoded foreign = k(key::foreign_character);
const Decoded esc = k(key::esc);
const Decoded attributes{Decoded::Kind::device_attributes, 0};
const Decoded answer{Decoded::Kind::answer, 0};

struct Case {
  std::string bytes;  // "\033" is ESC (octal, so a following letter or digit stays apart)
  Output expected;
};

const std::string overlong_parameters(40, '1');
const std::string overlong_answer = "\033[?64" + std::string(200, ';') + "1;2";
const std::string long_string(100'000, 'x');

const std::vector<Case> cases = {
    // Characters: the US-layout key that types them, shifted ones included.
    {"a", {k(0x1E61)}},
    {"b", {k(0x3062)}},
    {"c", {k(0x2E63)}},
    {"d", {k(0x2064)}},
    {"e", {k(0x1265)}},
    {"q", {k(0x1071)}},
    {"p", {k(0x1970)}},
    {"l", {k(0x266C)}},
    {"m", {k(0x326D)}},
    {"z", {k(0x2C7A)}},
    {"A", {k(0x1E41)}},
    {"Z", {k(0x2C5A)}},
    {"1", {k(0x0231)}},
    {"9", {k(0x0A39)}},
    {"0", {k(0x0B30)}},
    {"!", {k(0x0221)}},
    {"@", {k(0x0340)}},
    {")", {k(0x0B29)}},
    {" ", {k(0x3920)}},
    {"-", {k(0x0C2D)}},
    {"_", {k(0x0C5F)}},
    {"=", {k(0x0D3D)}},
    {"+", {k(0x0D2B)}},
    {"[", {k(0x1A5B)}},
    {"{", {k(0x1A7B)}},
    {"]", {k(0x1B5D)}},
    {"}", {k(0x1B7D)}},
    {";", {k(0x273B)}},
    {":", {k(0x273A)}},
    {"'", {k(0x2827)}},
    {"\"", {k(0x2822)}},
    {"`", {k(0x2960)}},
    {"~", {k(0x297E)}},
    {"\\", {k(0x2B5C)}},
    {"|", {k(0x2B7C)}},
    {",", {k(0x332C)}},
    {"<", {k(0x333C)}},
    {".", {k(0x342E)}},
    {">", {k(0x343E)}},
    {"/", {k(0x352F)}},
    {"?", {k(0x353F)}},
    {"hi!", {k(0x2368), k(0x1769), k(0x0221)}},

    // Control bytes.
    {"\r", {k(key::enter)}},
    {"\n", {k(0x1C0A)}},
    {"\x7f", {k(key::backspace)}},
    {"\b", {k(key::backspace)}},
    {"\t", {k(key::tab)}},
    {"\x01", {k(0x1E01)}},
    {"\x03", {k(key::ctrl_c)}},
    {"\x0b", {k(0x250B)}},
    {"\x1a", {k(key::ctrl_z)}},
    {"\0"s, {k(0x0300)}},
    {"\x1c", {k(0x2B1C)}},
    {"\x1d", {k(0x1B1D)}},
    {"\x1e", {k(0x071E)}},
    {"\x1f", {k(0x0C1F)}},

    // Esc alone, Alt combinations, ESC ESC.
    {"\033", {esc}},
    {"\033a", {k(0x1E00)}},
    {"\033A", {k(0x1E00)}},
    {"\033z", {k(0x2C00)}},
    {"\0331", {k(0x7800)}},
    {"\0339", {k(0x8000)}},
    {"\0330", {k(0x8100)}},
    {"\033-", {k(0x8200)}},
    {"\033=", {k(0x8300)}},
    {"\033!", {k(0x7800)}},
    {"\033;", {k(0x2700)}},
    {"\033/", {k(0x3500)}},
    {"\033 ", {k(0x3900)}},
    {"\033\x7f", {k(0x0E00)}},
    {"\033\b", {k(0x0E00)}},
    {"\033\r", {k(0x1C00)}},
    {"\033\t", {k(0xA500)}},
    {"\033\x03", {k(0x2E00)}},
    {"\033[", {k(0x1A00)}},
    {"\033O", {k(0x1800)}},
    {"\033\033", {esc, esc}},
    {"\033\033a", {esc, k(0x1E00)}},
    {"\033\033[A", {esc, k(0x4800)}},
    {"\033\xc4\x81", {esc, foreign}},
    {"\033\x80", {esc, foreign}},

    // Arrows, plain and modified; bits above ctrl (super 8, lock keys 64) chose nothing.
    {"\033[A", {k(0x4800)}},
    {"\033[B", {k(0x5000)}},
    {"\033[C", {k(0x4D00)}},
    {"\033[D", {k(0x4B00)}},
    {"\033OA", {k(0x4800)}},
    {"\033OB", {k(0x5000)}},
    {"\033OC", {k(0x4D00)}},
    {"\033OD", {k(0x4B00)}},
    {"\033[1;5A", {k(0x8D00)}},
    {"\033[1;5B", {k(0x9100)}},
    {"\033[1;5C", {k(0x7400)}},
    {"\033[1;5D", {k(0x7300)}},
    {"\033[1;3A", {k(0x9800)}},
    {"\033[1;3B", {k(0xA000)}},
    {"\033[1;3C", {k(0x9D00)}},
    {"\033[1;3D", {k(0x9B00)}},
    {"\033[1;2A", {k(0x4800)}},
    {"\033[1;7A", {k(0x8D00)}},
    {"\033[1;9A", {k(0x4800)}},
    {"\033[1;13A", {k(0x8D00)}},
    {"\033[1;69D", {k(0x7300)}},

    // Home, End and the other editing keys.
    {"\033[H", {k(0x4700)}},
    {"\033OH", {k(0x4700)}},
    {"\033[1~", {k(0x4700)}},
    {"\033[7~", {k(0x4700)}},
    {"\033[F", {k(0x4F00)}},
    {"\033OF", {k(0x4F00)}},
    {"\033[4~", {k(0x4F00)}},
    {"\033[8~", {k(0x4F00)}},
    {"\033[1;5H", {k(0x7700)}},
    {"\033[1;5F", {k(0x7500)}},
    {"\033[1;3H", {k(0x9700)}},
    {"\033[1;3F", {k(0x9F00)}},
    {"\033[2~", {k(0x5200)}},
    {"\033[3~", {k(0x5300)}},
    {"\033[5~", {k(0x4900)}},
    {"\033[6~", {k(0x5100)}},
    {"\033[5;5~", {k(0x8400)}},
    {"\033[6;5~", {k(0x7600)}},
    {"\033[2;5~", {k(0x9200)}},
    {"\033[3;5~", {k(0x9300)}},
    {"\033[5;3~", {k(0x9900)}},
    {"\033[6;3~", {k(0xA100)}},
    {"\033[2;3~", {k(0xA200)}},
    {"\033[3;3~", {k(0xA300)}},
    {"\033[3;2~", {k(0x5300)}},
    {"\033[Z", {k(0x0F00)}},

    // Function keys in their several forms.
    {"\033OP", {k(0x3B00)}},
    {"\033OQ", {k(0x3C00)}},
    {"\033OR", {k(0x3D00)}},
    {"\033OS", {k(0x3E00)}},
    {"\033[P", {k(0x3B00)}},
    {"\033[S", {k(0x3E00)}},
    {"\033[1;2P", {k(0x5400)}},
    {"\033[1;5Q", {k(0x5F00)}},
    {"\033[1;3S", {k(0x6B00)}},
    {"\033[11~", {k(0x3B00)}},
    {"\033[12~", {k(0x3C00)}},
    {"\033[13~", {k(0x3D00)}},
    {"\033[14~", {k(0x3E00)}},
    {"\033[[A", {k(0x3B00)}},
    {"\033[[C", {k(0x3D00)}},
    {"\033[[E", {k(0x3F00)}},
    {"\033[15~", {k(0x3F00)}},
    {"\033[17~", {k(0x4000)}},
    {"\033[18~", {k(0x4100)}},
    {"\033[19~", {k(0x4200)}},
    {"\033[20~", {k(0x4300)}},
    {"\033[21~", {k(0x4400)}},
    {"\033[23~", {k(0x8500)}},
    {"\033[24~", {k(0x8600)}},
    {"\033[15;2~", {k(0x5800)}},
    {"\033[21;2~", {k(0x5D00)}},
    {"\033[23;2~", {k(0x8700)}},
    {"\033[24;2~", {k(0x8800)}},
    {"\033[17;5~", {k(0x6300)}},
    {"\033[21;5~", {k(0x6700)}},
    {"\033[23;5~", {k(0x8900)}},
    {"\033[24;5~", {k(0x8A00)}},
    {"\033[19;3~", {k(0x6F00)}},
    {"\033[21;3~", {k(0x7100)}},
    {"\033[23;3~", {k(0x8B00)}},
    {"\033[24;3~", {k(0x8C00)}},
    {"\033[12;7~", {k(0x5F00)}},

    // Keys in the kitty form CSI code ; modifiers[:event] ; text u.
    {"\033[27u", {esc}},
    {"\033[27;5u", {esc}},
    {"\033[13u", {k(key::enter)}},
    {"\033[13;5u", {k(0x1C0A)}},
    {"\033[13;3u", {k(0x1C00)}},
    {"\033[9;2u", {k(0x0F00)}},
    {"\033[9;3u", {k(0xA500)}},
    {"\033[127u", {k(key::backspace)}},
    {"\033[127;3u", {k(0x0E00)}},
    {"\033[99;5u", {k(key::ctrl_c)}},
    {"\033[122;5u", {k(key::ctrl_z)}},
    {"\033[104;5u", {k(0x2308)}},
    {"\033[97;7u", {k(0x1E01)}},
    {"\033[97;3u", {k(0x1E00)}},
    {"\033[97;4u", {k(0x1E00)}},
    {"\033[97;2u", {k(0x1E41)}},
    {"\033[97:65;2u", {k(0x1E41)}},
    {"\033[49;3u", {k(0x7800)}},
    {"\033[49;2u", {k(0x0221)}},
    {"\033[91;5u", {k(0x1A1B)}},
    {"\033[50;5u", {k(0x0300)}},
    {"\033[45;5u", {k(0x0C1F)}},
    {"\033[99;69u", {k(key::ctrl_c)}},
    {"\033[99;5:1u", {k(key::ctrl_c)}},
    {"\033[99;5:2u", {k(key::ctrl_c)}},
    {"\033[99;5:3u", {}},
    {"\033[27;1:3u", {}},
    {"\033[1;5:3A", {}},
    {"\033[99;5:3u\033[99;5u", {k(key::ctrl_c)}},
    {"\033[97;1;97u", {k(0x1E61)}},
    {"\033[49;5u", {unknown}},
    {"\033[57358u", {unknown}},
    {"\033[1072;5u", {unknown}},
    // The keypad has code points of its own: with Num Lock it types, and
    // without it moves, as the PC's keypad does.
    {"\033[57399u", {k(0x5230)}},
    {"\033[57400u", {k(0x4F31)}},
    {"\033[57408u", {k(0x4939)}},
    {"\033[57408;2u", {k(0x4939)}},
    {"\033[57409u", {k(0x532E)}},
    {"\033[57412u", {k(0x4A2D)}},
    {"\033[57413u", {k(0x4E2B)}},
    {"\033[57414u", {k(0xE00D)}},
    {"\033[57410u", {k(0xE02F)}},
    {"\033[57411u", {k(0x372A)}},
    {"\033[57415u", {k(0x0D3D)}},
    {"\033[57416u", {k(0x332C)}},
    {"\033[57417u", {k(0x4B00)}},
    {"\033[57420;5u", {k(0x9100)}},
    {"\033[57426u", {k(0x5300)}},
    {"\033[57427u", {k(0x4C00)}},
    {"\033[57400;5u", {unknown}},
    {"\033[u", {unknown}},

    // The keypad in application mode (after smkx, and through GNU screen):
    // SS3 with a letter, Num Lock on.
    {"\033Op", {k(key::keypad_0)}},
    {"\033Oq", {k(key::keypad_1)}},
    {"\033Ou", {k(key::keypad_5)}},
    {"\033Oy", {k(key::keypad_9)}},
    {"\033On", {k(key::keypad_point)}},
    {"\033Om", {k(key::keypad_minus)}},
    {"\033Ok", {k(key::keypad_plus)}},
    {"\033Oj", {k(key::keypad_times)}},
    {"\033Oo", {k(key::keypad_divide)}},
    {"\033OM", {k(key::keypad_enter)}},
    {"\033OX", {k(0x0D3D)}},
    {"\033Ol", {k(0x332C)}},
    {"\033O5p", {unknown}},
    {"\033O2q", {k(key::keypad_1)}},
    {"\033Oq\033On\033Ou\033OM", {k(key::keypad_1), k(key::keypad_point), k(key::keypad_5), k(key::keypad_enter)}},

    // The terminal's replies to queries.
    {"\033[?1u", {{Decoded::Kind::kitty_flags, 1}}},
    {"\033[?0u", {{Decoded::Kind::kitty_flags, 0}}},
    {"\033[?31u", {{Decoded::Kind::kitty_flags, 31}}},
    {"\033[?62;22c", {{Decoded::Kind::device_attributes, 0}}},
    {"\033[?1;2c", {{Decoded::Kind::device_attributes, 0}}},
    {"\033[?1u\033[?62c", {{Decoded::Kind::kitty_flags, 1}, {Decoded::Kind::device_attributes, 0}}},
    // Answers of any length are never keys; what is cut short of one is dropped.
    {overlong_answer + "c", {attributes}},
    {overlong_answer + "R", {answer}},
    {overlong_answer + "c"
                       "a",
     {attributes, k(key::a)}},
    {"\033[?64;1;2", {}},
    {"\033[?64;1;2\r", {k(key::enter)}},
    {"\033[>0;2", {}},
    {overlong_answer + "\033[?1;2c", {attributes}},
    // Other answers: secondary attributes, cursor positions, status and mode
    // reports. A row of 1 makes it Shift-F3, which xterm sends in that form.
    {"\033[>0;276;0c", {answer}},
    {"\033[>41;379;0c", {answer}},
    {"\033[12;40R", {answer}},
    {"\033[25;80R", {answer}},
    {"\033[?12;40;1R", {answer}},
    {"\033[?10n", {answer}},
    {"\033[?2004;2$y", {answer}},
    {"\033[1;2R", {k(0x5600)}},
    {"\033[R", {k(0x3D00)}},

    // String controls (DCS, OSC, SOS, PM, APC), ended by ST or BEL: never
    // keys, whatever their length; a byte that no string holds ends one and
    // is a key of its own.
    {"\033P5\033\\", {}},
    {"1\033P5\033\\0", {k(0x0231), k(0x0B30)}},
    {"\033P1$r0m\033\\", {}},
    {"\033P1+r544e=787465726d\033\\", {}},
    {"\033]52;c;YWJj\a", {}},
    {"\033]52;c;YWJj\ac", {k(key::c)}},
    {"\033]11;rgb:0000/0000/0000\033\\", {}},
    {"\033Xsos\033\\", {}},
    {"\033^pm\a", {}},
    {"\033_Gi=1;OK\033\\", {}},
    {"\033]" + long_string + "\a", {}},
    {"\033P" + long_string + "\033\\a", {k(key::a)}},
    {"\033]2;\xe2\x80\x9c\xc3\xa4\a", {}},  // a character whose last byte is ST's C1 form
    {"\033]0;title\r", {k(key::enter)}},
    {"\033]0;title\x03", {k(key::ctrl_c)}},
    {"\033P1$r\x18", {k(0x2D18)}},
    {"\033P1$r\x1a", {k(key::ctrl_z)}},
    {"\033]0;title\x7f", {k(key::backspace)}},
    {"\033]0;title\033[A", {k(0x4800)}},
    {"\033]0;title\033a", {k(0x1E00)}},
    {"\033]0;title\033", {}},
    {"\033]0;title", {}},
    {"\033P", {k(0x1900)}},
    {"\033]", {k(0x1B00)}},
    {"\033_", {k(0x8200)}},
    {"\033P\r", {k(0x1900), k(key::enter)}},
    {"\033]\033\\", {}},
    // Their 8-bit forms, and those of CSI, SS3 and ST, where no character
    // is under way.
    {"\x90"
     "1$r0m\x9c",
     {}},
    {"\x9d"
     "11;rgb:0000/0000/0000\x9c",
     {}},
    {"\x9d"
     "52;c;YWJj\a",
     {}},
    {"\x98"
     "sos\x9c\x9e"
     "pm\x9c\x9f"
     "Gi=1;OK\x9c",
     {}},
    {"\x90"
     "1$r\x9b"
     "A",
     {k(0x4800)}},
    {"\x9b"
     "A",
     {k(0x4800)}},
    {"\x9b"
     "1;5C",
     {k(0x7400)}},
    {"\x9b"
     "?62;22c",
     {attributes}},
    {"\x8f"
     "P",
     {k(0x3B00)}},
    {"\x8f"
     "M",
     {k(key::keypad_enter)}},
    {"\x9b", {unknown}},
    {"\x9c", {}},
    {"\xc3\x9c", {foreign}},

    // Sequences not known: one unknown_sequence each, never split into keys.
    {"\033[>1;2u", {unknown}},
    {"\033[=5u", {unknown}},
    {"\033[?u", {unknown}},
    {"\033[?25h", {unknown}},
    {"\033[<0;10;5M", {unknown}},
    // Mouse reports in the X10 form: ESC [ M and three bytes of any value,
    // which are no keys; one cut short is one unknown sequence too.
    {"\033[M a!", {unknown}},
    {"\033[M a!a", {unknown, k(key::a)}},
    {"\033[M\x20\xff\xfe", {unknown}},
    {"\x9bM a!", {unknown}},
    {"\033[M a", {unknown}},
    {"\033[x", {unknown}},
    {"\033[1;5X", {unknown}},
    {"\033[99~", {unknown}},
    {"\033[16~", {unknown}},
    {"\033[1 q", {unknown}},
    {"\033[[Z", {unknown}},
    {"\033[[1A", {unknown}},
    {"\033Oz", {unknown}},
    {"\033OW", {unknown}},
    {"\033[" + overlong_parameters + "~", {unknown}},
    {"\033[" + overlong_parameters + "Aa", {unknown, k(0x1E61)}},

    // Sequences cut short by a byte that cannot continue them: that byte is a key too.
    {"\033[1;5\r", {unknown, k(key::enter)}},
    {"\033[1\x7f", {unknown, k(key::backspace)}},
    {"\033[1;\033[A", {unknown, k(0x4800)}},
    {"\033[12\xc4\x81", {unknown, foreign}},
    {"\033[\x03", {k(0x1A00), k(key::ctrl_c)}},
    {"\033O\t", {k(0x1800), k(key::tab)}},
    {"\033[" + overlong_parameters + "\r", {unknown, k(key::enter)}},

    // Sequences that never finish.
    {"\033[1;5", {unknown}},
    {"\033[[", {unknown}},
    {"\033O1", {unknown}},

    // Characters outside ASCII: one foreign_character each.
    {"\xc4\x81", {foreign}},
    {"\xe2\x82\xac", {foreign}},
    {"\xf0\x9f\x98\x80", {foreign}},
    {"\xc4\x81\xc4\x81", {foreign, foreign}},
    {"\x80", {foreign}},
    {"\xbf", {foreign}},
    {"\xc0", {foreign}},
    {"\xc1", {foreign}},
    {"\xf5", {foreign}},
    {"\xff", {foreign}},
    {"\x80\x80", {foreign, foreign}},
    {"\xc0\x80", {foreign, foreign}},
    {"\xf5\x80\x80\x80", {foreign, foreign, foreign, foreign}},
    {"\xc4", {foreign}},
    {"\xe2\x82", {foreign}},
    {"\xc4"
     "a",
     {foreign, k(0x1E61)}},
    {"\xe2\x82"
     "a",
     {foreign, k(0x1E61)}},
    {"\xc4\r", {foreign, k(key::enter)}},
    {"\xc4\033[A", {foreign, k(0x4800)}},
    {"\xc4\xc4\x81", {foreign, foreign}},
};

// Feeds `bytes` in one go, then lets anything held back time out.
Output decode_at_once(std::string_view bytes) {
  KeyDecoder decoder;
  Output out;
  decoder.feed(bytes, t0, out);
  decoder.expire(t0 + long_after, out);
  return out;
}

// Feeds `bytes` one per call, each a little later than the one before but
// well within the timeout.
Output decode_byte_by_byte(std::string_view bytes) {
  KeyDecoder decoder;
  Output out;
  Time now = t0;
  for (char byte : bytes) {
    decoder.feed(std::string_view(&byte, 1), now, out);
    now += KeyDecoder::default_esc_timeout / 2;
  }
  decoder.expire(now + long_after, out);
  return out;
}

Output concatenated(Output first, const Output& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(KeyDecoderTest, DecodesEachSequence) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_at_once(c.bytes), c.expected);
  }
}

TEST(KeyDecoderTest, GivesTheSameKeysWhenFedOneByteAtATime) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_byte_by_byte(c.bytes), c.expected);
  }
}

// Whatever came before, keys typed afterwards are decoded right and nothing
// stays held back: the decoder always finds its way back.
TEST(KeyDecoderTest, DecodesKeysAfterEachSequence) {
  const std::string typed_later = "abcde\033";
  const Output typed_later_keys = {k(key::a), k(key::b), k(key::c), k(key::d), k(key::e), esc};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder decoder;
    Output out;
    decoder.feed(c.bytes, t0, out);
    // After a pause that ends even a string cut short.
    decoder.feed(typed_later, t0 + KeyDecoder::string_timeout + 1s, out);
    decoder.expire(t0 + KeyDecoder::string_timeout + 2s, out);
    EXPECT_EQ(out, concatenated(c.expected, typed_later_keys));
    EXPECT_EQ(decoder.deadline(), std::nullopt);
  }
}

TEST(KeyDecoderTest, EveryPrintableCharacterIsOneKeyTypingIt) {
  for (int c = 0x20; c <= 0x7E; ++c) {
    SCOPED_TRACE(c);
    const Output out = decode_at_once(std::string(1, static_cast<char>(c)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, Decoded::Kind::key);
    EXPECT_EQ(key::character_of(out[0].value), static_cast<char>(c));
    EXPECT_NE(out[0].value >> 8, 0) << "no scan code";
  }
}

TEST(KeyDecoderTest, LoneEscBecomesEscOnlyAtItsDeadline) {
  for (const auto timeout : {KeyDecoder::default_esc_timeout, std::chrono::milliseconds(50)}) {
    SCOPED_TRACE(timeout.count());
    KeyDecoder decoder(timeout);
    Output out;
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    decoder.feed("\033", t0, out);
    EXPECT_EQ(decoder.deadline(), t0 + timeout);
    decoder.expire(t0 + timeout - 1ms, out);
    EXPECT_EQ(out, Output{});
    EXPECT_EQ(decoder.deadline(), t0 + timeout);
    decoder.expire(t0 + timeout, out);
    EXPECT_EQ(out, Output{esc});
    EXPECT_EQ(decoder.deadline(), std::nullopt);
  }
}

struct TimedCase {
  const char* name;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> feeds;  // at t0 + first
  Output expected;
};

TEST(KeyDecoderTest, HeldBytesWaitForTheTimeoutAndNoLonger) {
  const std::vector<TimedCase> timed_cases = {
      {"ESC then a within the timeout is Alt-A", {{0ms, "\033"}, {19ms, "a"}}, {k(0x1E00)}},
      {"ESC then a after the timeout is Esc, a", {{0ms, "\033"}, {20ms, "a"}}, {esc, k(key::a)}},
      {"ESC [ then A within the timeout is Up", {{0ms, "\033["}, {19ms, "A"}}, {k(0x4800)}},
      {"ESC [ then A after the timeout", {{0ms, "\033["}, {20ms, "A"}}, {k(0x1A00), k(0x1E41)}},
      {"ESC O alone times out to Alt-O", {{0ms, "\033O"}, {25ms, "P"}}, {k(0x1800), k(0x1950)}},
      {"the timeout runs from the latest byte", {{0ms, "\033"}, {15ms, "["}, {30ms, "1;5"}, {45ms, "C"}}, {k(0x7400)}},
      {"a second ESC starts its own timeout", {{0ms, "\033"}, {15ms, "\033"}, {30ms, "a"}}, {esc, k(0x1E00)}},
      {"a partial character times out", {{0ms, "\xc4"}, {20ms, "\x81"}}, {foreign, foreign}},
      {"a character split within the timeout", {{0ms, "\xe2"}, {10ms, "\x82"}, {20ms, "\xac"}}, {foreign}},
      {"a partial sequence times out", {{0ms, "\033[1;5"}, {20ms, "A"}}, {unknown, k(0x1E41)}},
      {"ESC P then a within the timeout starts a string",
       {{0ms, "\033P"}, {19ms, "a"}, {38ms, "b\033\\"}, {57ms, "c"}},
       {k(key::c)}},
      {"ESC P alone times out to Alt-P", {{0ms, "\033P"}, {20ms, "a"}}, {k(0x1900), k(key::a)}},
      {"a string stays alive while its pieces come", {{0ms, "\033]52;c;"}, {15ms, "YW"}, {30ms, "Jj\a"}}, {}},
      {"a string that stalls is dropped, the next key is not",
       {{0ms, "\033]52;c;YW"}, {string_pause + 1ms, "a"}},
       {k(key::a)}},
      {"an ESC at the end of a stalled string is dropped with it",
       {{0ms, "\033]0;t\033"}, {string_pause + 1ms, "a"}},
       {k(key::a)}},
      {"a string's pieces wait for each other over a slow link",
       {{0ms, "\033]52;c;ZmFrZQ"}, {30ms, "abcde==\a"}, {31ms, "e"}},
       {k(key::e)}},
      {"a string's pieces wait for each other up to the timeout",
       {{0ms, "\033]52;c;ZmFrZQ"},
        {string_pause - 1ms, "abcde"},
        {2 * string_pause - 2ms, "==\033\\"},
        {2 * string_pause, "e"}},
       {k(key::e)}},
      {"a string ends at its terminator at once", {{0ms, "\033P1$r0m\033\\"}, {1ms, "a"}}, {k(key::a)}},
  };
  for (const TimedCase& c : timed_cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    Output out;
    for (const auto& [offset, bytes] : c.feeds) decoder.feed(bytes, t0 + offset, out);
    decoder.expire(t0 + long_after, out);
    EXPECT_EQ(out, c.expected);
  }
}

// The primary device attributes answers recorded from the emulators: the
// start-up query's answer in each, never a key, however it is split up.
TEST(KeyDecoderTest, EveryEmulatorsDeviceAttributesAnswerIsNoKey) {
  const std::vector<std::pair<const char*, std::string>> answers = {
      {"xterm 379", "\033[?64;1;2;6;9;15;16;17;18;21;22;28c"},
      {"VTE 0.70", "\033[?65;1;9c"},
      {"alacritty 0.11", "\033[?6c"},
      {"rxvt-unicode 9.30, GNU screen 4.9, tmux 3.3", "\033[?1;2c"},
      {"kitty 0.26", "\033[?62;c"},
      {"libvterm 0.1.4", "\033[?1;2c"},
  };
  for (const auto& [emulator, bytes] : answers) {
    SCOPED_TRACE(emulator);
    EXPECT_EQ(decode_at_once(bytes), Output{attributes});
    EXPECT_EQ(decode_byte_by_byte(bytes), Output{attributes});
    EXPECT_EQ(decode_at_once("a" + bytes + "\r"), (Output{k(key::a), attributes, k(key::enter)}));
    // In pieces, each a long while after the one before.
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      KeyDecoder decoder;
      Output out;
      decoder.expect_answer(t0 + 300ms);
      decoder.feed(bytes.substr(0, split), t0, out);
      decoder.expire(t0 + 200ms, out);
      decoder.feed(bytes.substr(split), t0 + 250ms, out);
      decoder.expire(t0 + long_after, out);
      EXPECT_EQ(out, Output{attributes}) << "split after " << split;
      EXPECT_FALSE(decoder.answer_expected());
    }
  }
}

struct AnswerCase {
  const char* name;
  std::vector<std::pair<std::chrono::milliseconds, std::string>> feeds;  // at t0 + first
  Output expected;
};

// While the device attributes answer is expected (by t0 + 300 ms), the
// start of it is never taken for the Esc key.
TEST(KeyDecoderTest, WhileAnAnswerIsExpectedALoneEscWaitsForIt) {
  const std::vector<AnswerCase> answer_cases = {
      {"ESC, then the rest of the answer", {{0ms, "\033"}, {250ms, "[?62;22c"}}, {attributes}},
      {"ESC [, then the rest", {{0ms, "\033["}, {250ms, "?1;2c"}}, {attributes}},
      {"the Esc key, then the answer", {{0ms, "\033"}, {100ms, "\033[?1;2c"}}, {esc, attributes}},
      {"a key, then the answer", {{0ms, "a"}, {100ms, "\033[?1;2c"}}, {k(key::a), attributes}},
      {"no answer: Esc once the wait is over", {{0ms, "\033"}, {400ms, "a"}}, {esc, k(key::a)}},
      {"Esc after the answer is known at once",
       {{0ms, "\033[?6c"}, {10ms, "\033"}, {35ms, "a"}},
       {attributes, esc, k(key::a)}},
      {"an unfinished answer is dropped, not typed", {{0ms, "\033[?64;1"}, {500ms, "5\r"}}, {k(0x0635), k(key::enter)}},
  };
  for (const AnswerCase& c : answer_cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.expect_answer(t0 + 300ms);
    Output out;
    for (const auto& [offset, bytes] : c.feeds) {
      decoder.expire(t0 + offset, out);
      decoder.feed(bytes, t0 + offset, out);
    }
    decoder.expire(t0 + long_after, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(KeyDecoderTest, AHeldEscIsDueWhenTheAnswerWouldBe) {
  KeyDecoder decoder;
  Output out;
  decoder.expect_answer(t0 + 300ms);
  decoder.feed("\033", t0, out);
  EXPECT_EQ(decoder.deadline(), t0 + 300ms);
  decoder.expire(t0 + 299ms, out);
  EXPECT_EQ(out, Output{});
  decoder.expire(t0 + 300ms, out);
  EXPECT_EQ(out, Output{esc});
  EXPECT_FALSE(decoder.answer_expected());
  decoder.feed("\033", t0 + 310ms, out);
  EXPECT_EQ(decoder.deadline(), t0 + 310ms + KeyDecoder::default_esc_timeout);
}

// ---------------------------------------------------------------------------
// The layout table (tests/support/layout_cases.hpp): each key press as the
// bytes a terminal sends for it.

// What xterm sends for the keys that type no character, and for the keypad
// in application mode (after tput smkx), which tells its keys from the main
// keyboard's; with Num Lock off the keypad sends the grey keys' sequences.
// The modifier keys send nothing of their own.
std::optional<std::string> sequence_of_place(std::string_view place, bool num_lock) {
  struct Sent {
    std::string_view place;
    std::string_view bytes;
  };
  static constexpr Sent sent[] = {
      {"Enter", "\r"},
      {"Escape", "\033"},
      {"Backspace", "\x7f"},
      {"Tab", "\t"},
      {"F1", "\033OP"},
      {"F12", "\033[24~"},
      {"ArrowUp", "\033[A"},
      {"ArrowRight", "\033[C"},
      {"Home", "\033[H"},
      {"Delete", "\033[3~"},
      {"NumpadEnter", "\033OM"},
      {"NumpadAdd", "\033Ok"},
      {"NumpadSubtract", "\033Om"},
      {"NumpadMultiply", "\033Oj"},
      {"NumpadDivide", "\033Oo"},
      {"ShiftLeft", ""},
      {"AltRight", ""},
  };
  static constexpr Sent keypad_with_num_lock[] = {
      {"Numpad0", "\033Op"}, {"Numpad5", "\033Ou"}, {"Numpad8", "\033Ox"}, {"NumpadDecimal", "\033On"}};
  static constexpr Sent keypad_without_num_lock[] = {{"Numpad5", "\033[E"}, {"Numpad8", "\033[A"}};
  for (const auto& list : {std::span<const Sent>(sent), num_lock ? std::span<const Sent>(keypad_with_num_lock)
                                                                 : std::span<const Sent>(keypad_without_num_lock)}) {
    for (const Sent& s : list) {
      if (s.place == place) return std::string(s.bytes);
    }
  }
  return std::nullopt;
}

// xterm's modifiers in a sequence: ESC O P with Shift is ESC [ 1 ; 2 P,
// ESC [ 3 ~ with Ctrl is ESC [ 3 ; 5 ~.
std::string with_modifiers(std::string sequence, const layout_cases::Held& held) {
  const int parameter = 1 + (held.shift ? 1 : 0) + (held.alt ? 2 : 0) + (held.ctrl ? 4 : 0);
  if (parameter == 1 || sequence.size() < 3 || sequence[0] != '\033') return sequence;
  std::string modifiers = ";";
  modifiers += std::to_string(parameter);
  const char final_byte = sequence.back();
  if (final_byte == '~') return sequence.substr(0, sequence.size() - 1) + modifiers + final_byte;
  return "\033[1" + modifiers + final_byte;
}

// A key that types a character sends it in UTF-8: with Ctrl as the control
// character, with Alt after an ESC. AltGr is the terminal's own business.
std::string bytes_of(const layout_cases::Case& row) {
  if (const std::optional<std::string> sequence = sequence_of_place(row.place, row.held.num_lock))
    return with_modifiers(*sequence, row.held);
  if (row.held.ctrl) return std::string(1, layout_cases::control_character(row));
  const std::string text(row.character);
  return row.held.alt ? "\033" + text : text;
}

TEST(KeyDecoderTest, EachKeyPressOfTheLayoutTableGivesItsCode) {
  for (const layout_cases::Case& row : layout_cases::cases()) {
    SCOPED_TRACE(layout_cases::describe(row));
    const Output expected = row.code ? Output{k(*row.code)} : Output{};
    EXPECT_EQ(decode_at_once(bytes_of(row)), expected) << testing::PrintToString(bytes_of(row));
  }
}

}  // namespace
}  // namespace console::terminal
