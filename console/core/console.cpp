#include "console/core/console.hpp"

#include <utility>

namespace console {

ScreenOutBuf::int_type ScreenOutBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  screen_.write_stream(std::string_view(&c, 1));
  return ch;
}

std::streamsize ScreenOutBuf::xsputn(const char* text, std::streamsize count) {
  screen_.write_stream(std::string_view(text, static_cast<std::size_t>(count)));
  return count;
}

LineInBuf::int_type LineInBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  line_ = console_.read_line();
  // The pointers are set afresh because the assignment may have moved the characters. A line holds
  // at least its "\n", so reading the first character below is valid.
  setg(line_.data(), line_.data(), line_.data() + line_.size());
  return traits_type::to_int_type(*gptr());
}

Console::Console(Backend& backend, Colours start) : loop_(backend), screen_(start) {
  // A Quit thrown while the stream waits for a line must reach the caller,
  // not be swallowed into the stream's state.
  cin.exceptions(std::ios::badbit);
}

int Console::bioskey(int command) {
  if (command == 0) return take_key();
  if (command == 1) return peek_key();
  return 0;
}

key::Code Console::peek_key() {
  loop_.poll_keys(screen_, keys_);
  ring_for_lost_keys();
  return keys_.empty() ? 0 : keys_.front();
}

void Console::bound_type_ahead(std::size_t kept) {
  std::size_t run = 0;
  for (key::Code code : keys_) {
    if (keys_.acts(code)) break;
    ++run;
  }
  for (; run > kept; --run) keys_.pop_front();
}

// Going through unsigned char keeps characters from 0x80 up positive.
int Console::getch() { return static_cast<unsigned char>(key::character_of(take_key())); }

void Console::wait_for_key() {
  if (!keys_.empty()) return;
  loop_.wait_for_key(screen_, keys_);
  ring_for_lost_keys();
}

key::Code Console::take_key() {
  wait_for_key();
  const key::Code code = keys_.front();
  keys_.pop_front();
  return code;
}

namespace {

// The character a key puts in a typed line. A Tab is a blank like Space,
// so that it separates numbers: it shows and reads as one.
char typed_in_line(key::Code code) { return code == key::tab ? ' ' : key::character_of(code); }

}  // namespace

std::string Console::read_line() {
  std::string line;
  bool rang = false;
  for (;;) {
    const key::Code code = take_key();
    const char ch = typed_in_line(code);
    if (ch == '\r' || ch == '\n') {
      screen_.write_stream("\n");
      line += '\n';
      return line;
    }
    if (ch == '\b' || code == key::esc) {
      const std::size_t keep = ch == '\b' && !line.empty() ? line.size() - 1 : 0;
      while (line.size() > keep) {
        line.pop_back();
        screen_.erase_back();
      }
    } else if (ch >= 0x20 && ch < 0x7F) {
      if (line.size() < line_capacity) {
        line += ch;
        screen_.write_stream(std::string_view(&ch, 1));
      } else if (!rang) {
        rang = true;
        bell();
      }
    }
  }
}

void Console::sound(unsigned hz) {
  loop_.sound(hz);
  sounding_ = hz != 0;
}

void Console::nosound() {
  loop_.nosound();
  sounding_ = false;
  if (std::exchange(bell_waiting_, false)) bell();
}

void Console::delay(unsigned milliseconds) {
  loop_.sleep_for(screen_, keys_, std::chrono::milliseconds(milliseconds));
  ring_for_lost_keys();
}

void Console::bell() {
  if (sounding_) {
    bell_waiting_ = true;
    return;
  }
  // The tone for no time: the backend's shortest sound (the terminal's
  // bell), which never pauses the program.
  loop_.sound(beep_hz);
  loop_.sleep_for(screen_, keys_, std::chrono::milliseconds(0));
  loop_.nosound();
}

void Console::ring_for_lost_keys() {
  if (keys_.take_overflow()) bell();
}

}  // namespace console
