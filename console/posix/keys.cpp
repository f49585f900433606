#include "console/posix/keys.hpp"

#include <algorithm>

namespace console::posix {

// What the decoder makes of a chunk: one item a byte, and one held before
// them.
TerminalKeys::TerminalKeys(std::size_t chunk) {
  decoded_.reserve(chunk + 2);
  handling_.reserve(chunk + 2);
}

bool TerminalKeys::feed_finding_ctrl_c(std::string_view bytes, Clock::time_point now) {
  const std::size_t first_new = decoded_.size();
  decoder_.feed(bytes, now, decoded_);
  const auto is_ctrl_c = [](const terminal::Decoded& item) {
    return item.kind == terminal::Decoded::Kind::key && item.value == key::ctrl_c;
  };
  return std::any_of(decoded_.begin() + static_cast<std::ptrdiff_t>(first_new), decoded_.end(), is_ctrl_c);
}

std::optional<std::uint8_t> TerminalKeys::foreground_told() const {
  std::optional<std::uint8_t> told;
  for (const terminal::Decoded& item : decoded_) {
    if (item.kind == terminal::Decoded::Kind::foreground) told = static_cast<std::uint8_t>(item.value);
  }
  return told;
}

void TerminalKeys::hand_over(KeyBuffer& keys, KeyActions& actions) {
  // The two buffers trade places and keep their room.
  handling_.clear();
  handling_.swap(decoded_);
  for (const terminal::Decoded& item : handling_) {
    switch (item.kind) {
      case terminal::Decoded::Kind::key:
        if (item.value == key::ctrl_z)
          actions.suspend();
        else
          keys.push_back(item.value);
        if (keys.interrupted()) return;
        break;
      case terminal::Decoded::Kind::kitty_flags: actions.kitty_keys_spoken(); break;
      case terminal::Decoded::Kind::device_attributes:
      case terminal::Decoded::Kind::foreground:     // known only while the first frame waits for it
      case terminal::Decoded::Kind::answer: break;  // the decoder keeps track of the answers it expects
    }
  }
}

}  // namespace console::posix
