#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <utility>

#include "console/core/keys.hpp"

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
  // Adds the keys from `first` to `last` at the end, each as by push_back().
  template <typename Iterator>
  void append(Iterator first, Iterator last) {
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

}  // namespace console
