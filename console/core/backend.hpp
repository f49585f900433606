#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

#include "console/core/keys.hpp"
#include "console/core/screen.hpp"

namespace console {

// The keyboard buffer: key codes in the order they were typed, at most
// `capacity` of them. A key that arrives when it is full is dropped, as a
// PC's keyboard buffer drops it, and the overflow is remembered until
// take_overflow() so that the console can ring one bell for the keys lost.
//
// The capacity is far beyond what a person pastes into a calculator (over
// eight full 80x25 screens of text, four times the 4096 characters a
// terminal's line discipline keeps of one line) yet costs only 32 KB, so
// whatever floods the terminal, the buffer stays small.
class KeyBuffer {
 public:
  static constexpr std::size_t capacity = 16384;
  using const_iterator = std::deque<key::Code>::const_iterator;
  using value_type = key::Code;

  KeyBuffer() = default;
  KeyBuffer(std::initializer_list<key::Code> codes) {
    for (key::Code code : codes) push_back(code);
  }

  // Adds `code` at the end, or drops it when the buffer is full.
  void push_back(key::Code code) {
    if (keys_.size() < capacity) {
      keys_.push_back(code);
    } else {
      overflowed_ = true;
    }
  }
  // Adds the keys from `first` to `last` at `where`, which must be end():
  // keys only ever join the end of the buffer, each as by push_back().
  template <typename Iterator>
  void insert([[maybe_unused]] const_iterator where, Iterator first, Iterator last) {
    for (; first != last; ++first) push_back(*first);
  }
  void pop_front() { keys_.pop_front(); }
  key::Code front() const { return keys_.front(); }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  bool full() const { return keys_.size() >= capacity; }
  void clear() { keys_.clear(); }

  // Whether keys were dropped since the last call.
  bool take_overflow() { return std::exchange(overflowed_, false); }

  const_iterator begin() const { return keys_.begin(); }
  const_iterator end() const { return keys_.end(); }

  friend bool operator==(const KeyBuffer& a, const KeyBuffer& b) { return a.keys_ == b.keys_; }

 private:
  std::deque<key::Code> keys_;
  bool overflowed_ = false;
};

// Thrown out of a wait when the program has to end at once: an interrupt or
// termination signal, or the console went away. `status` is the exit status.
struct Quit {
  int status = 0;
};

// Where the console meets the outside: a real terminal, the Windows
// console, a browser page, or a scripted one for tests. A backend is taken
// over when it is made; the console model then calls it only to show the
// screen, to collect keys, to wait and to sound the speaker; finish() gives
// it back.
class Backend {
 public:
  virtual ~Backend() = default;

  // The colours of the cell under the cursor when the program started,
  // which are the console's first current colours.
  virtual Colours start_colours() const { return {}; }

  // Shows `screen`, then adds the keys that have already arrived to `keys`,
  // without waiting.
  virtual void poll_keys(const Screen& screen, KeyBuffer& keys) = 0;

  // Shows `screen`, then waits until `keys` holds at least one key.
  virtual void wait_for_key(const Screen& screen, KeyBuffer& keys) = 0;

  // Shows `screen`, then waits for `duration`; keys that arrive meanwhile
  // are added to `keys`.
  virtual void sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) = 0;

  // Starts a tone of `hz` that sounds until nosound().
  virtual void sound(unsigned hz) = 0;
  virtual void nosound() = 0;

  // Shows `screen` one last time and gives the console back as it was
  // found, leaving the last screen in view. Nothing is shown or waited for
  // afterwards.
  virtual void finish(const Screen& screen) = 0;
};

// There is no console to take over (input or output redirected, a terminal
// that cannot show the screen). The message says why, in a line for the
// user; nothing has been written to the console.
class NoConsole : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes over the console this build of the program runs on. Each backend
// library defines it, and the build links exactly one. Throws NoConsole.
std::unique_ptr<Backend> open_backend();

}  // namespace console
