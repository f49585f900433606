#pragma once

#include <algorithm>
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
// Where the program says which keys act (keep_keys_that_act()), a key that
// acts is never the one dropped while another waits: the oldest waiting
// key that does not act makes room for it.
//
// Ctrl-C is no key the program reads: it ends the program. The buffer
// notes it, full or not, until take_interrupt(), and keeps nothing of it.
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

  using Acts = bool (*)(key::Code);

  // From now on keys for which `acts` holds are kept before others when the
  // buffer is full.
  void keep_keys_that_act(Acts acts) { acts_ = acts; }
  bool acts(key::Code code) const { return acts_ != nullptr && acts_(code); }
  Acts keys_that_act() const { return acts_; }

  // Adds `code` at the end; when the buffer is full, drops it, or for a key
  // that acts, the oldest key that does not.
  void push_back(key::Code code) {
    if (code == key::ctrl_c) {
      interrupted_ = true;
    } else if (keys_.size() < capacity) {
      keys_.push_back(code);
    } else {
      overflowed_ = true;
      if (acts(code)) make_room_for_key_that_acts(code);
    }
  }
  // Adds the keys from `first` to `last` at the end, each as by push_back().
  template <typename Iterator>
  void append(Iterator first, Iterator last) {
    for (; first != last; ++first) push_back(*first);
  }
  // Moves every key of `other` to the end, each as by push_back(), with
  // what it noted of dropped keys and Ctrl-C.
  void take_all_from(KeyBuffer& other) {
    append(other.keys_.begin(), other.keys_.end());
    other.keys_.clear();
    overflowed_ = other.take_overflow() || overflowed_;
    interrupted_ = other.take_interrupt() || interrupted_;
  }
  void pop_front() { keys_.pop_front(); }
  key::Code front() const { return keys_.front(); }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  bool full() const { return keys_.size() >= capacity; }
  void clear() { keys_.clear(); }

  // Whether keys were dropped since the last call.
  bool take_overflow() { return std::exchange(overflowed_, false); }
  // Whether Ctrl-C was typed since the last call.
  bool take_interrupt() { return std::exchange(interrupted_, false); }
  bool interrupted() const { return interrupted_; }

  const_iterator begin() const { return keys_.begin(); }
  const_iterator end() const { return keys_.end(); }

  friend bool operator==(const KeyBuffer& a, const KeyBuffer& b) { return a.keys_ == b.keys_; }

 private:
  void make_room_for_key_that_acts(key::Code code) {
    const auto oldest_idle = std::find_if(keys_.begin(), keys_.end(), [this](key::Code k) { return !acts(k); });
    if (oldest_idle == keys_.end()) return;
    keys_.erase(oldest_idle);
    keys_.push_back(code);
  }

  std::deque<key::Code> keys_;
  Acts acts_ = nullptr;
  bool overflowed_ = false;
  bool interrupted_ = false;
};

}  // namespace console
