/*
 * Maps a screen byte to its Unicode glyph through two tables, with printable ASCII passing through
 * unchanged, and encodes that glyph as UTF-8. Both UTF-8 functions start from unicode_of() and
 * share the same length limits, so the predicted length matches what is appended.
 */
#include "console/core/glyphs.hpp"

#include <array>
#include <string_view>

namespace console::glyphs {
namespace {

// The glyphs of the bytes below the space.
constexpr std::array<char16_t, 32> below_space = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

// The glyphs of the bytes from 0x7F to 0xFF.
constexpr std::u16string_view from_7f =
    u"\u2302"
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥\u20A7ƒáíóúñÑªº¿\u2310¬½¼¡«»"
    u"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"
    u"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567"
    u"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"
    u"αßΓπΣσµτΦΘΩδ\u221Eφε\u2229\u2261±\u2265\u2264\u2320\u2321÷\u2248°\u2219·\u221A\u207F²\u25A0\u00A0";
// One missing or extra character would shift the glyphs after it, and the lookup relies on 129
// entries of one UTF-16 unit each.
static_assert(from_7f.size() == 0x100 - 0x7F);

constexpr char16_t last_one_byte_utf8 = 0x7F;
constexpr char16_t last_two_byte_utf8 = 0x7FF;

}  // namespace

char16_t unicode_of(unsigned char byte) {
  if (byte < 0x20) return below_space[byte];
  // Byte 0x80 reads index 1, which is Ç.
  if (byte >= 0x7F) return from_7f[byte - 0x7F];
  return byte;
}

// Byte 0x80 becomes U+00C7 and is written as C3 87; byte 0x01 becomes U+263A and is written as E2
// 98 BA. Three bytes suffice for any glyph in the tables.
void append_utf8(std::string& out, char byte) {
  const char16_t glyph = unicode_of(static_cast<unsigned char>(byte));
  if (glyph <= last_one_byte_utf8) {
    out += static_cast<char>(glyph);
  } else if (glyph <= last_two_byte_utf8) {
    out += static_cast<char>(0xC0 | (glyph >> 6));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

std::size_t utf8_length(char byte) {
  const char16_t glyph = unicode_of(static_cast<unsigned char>(byte));
  return glyph <= last_one_byte_utf8 ? 1 : glyph <= last_two_byte_utf8 ? 2 : 3;
}

}  // namespace console::glyphs
