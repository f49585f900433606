/*
 * Runs the bytes through the terminal's decoder and keeps only the items that are keys.
 */
#include "console/headless/keys.hpp"

#include "console/terminal/keys.hpp"

namespace console::headless {

std::vector<key::Code> keys_of_text(std::string_view bytes) {
  terminal::KeyDecoder decoder;
  std::vector<terminal::Decoded> decoded;
  const terminal::KeyDecoder::Clock::time_point start{};
  decoder.feed(bytes, start, decoded);
  // An Esc at the end is held until the timeout, so the clock jumps there.
  decoder.expire(start + terminal::KeyDecoder::default_esc_timeout, decoded);
  std::vector<key::Code> codes;
  for (const terminal::Decoded& item : decoded)
    if (item.kind == terminal::Decoded::Kind::key) codes.push_back(item.value);
  return codes;
}

}  // namespace console::headless
