#pragma once

// A small terminal emulator for tests: it understands the sequences a
// program for today's terminals sends (cursor movement, erasing with the
// current background, 16-colour SGR or bold with 8 colours, UTF-8 text) and keeps what a terminal
// would show, so tests can check output by its effect on the screen.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_vt {

// Equality takes in the colours, so two blanks with different backgrounds differ.
struct VtCell {
  char32_t glyph = U' ';
  int fg = 39;  // SGR codes: 39 and 49 are the terminal's defaults
  int bg = 49;
  bool operator==(const VtCell&) const = default;
};

class VtEmulator {
 public:
  // `erase_fills_background`: erasing fills with the current background
  // (the terminfo flag bce), as xterm does; without it, with the
  // terminal's default one, as GNU screen does.
  VtEmulator(int columns, int rows, bool erase_fills_background = true)
      : columns_(columns), rows_(rows), cells_(columns * rows), erase_fills_background_(erase_fills_background) {}

  void feed(std::string_view bytes) {
    for (char ch : bytes) take(static_cast<unsigned char>(ch));
  }

  const VtCell& cell(int column, int row) const { return cells_[(row - 1) * columns_ + (column - 1)]; }
  int cursor_column() const { return x_; }
  int cursor_row() const { return y_; }
  int bells() const { return bells_; }
  int scrolls() const { return scrolls_; }
  // Queries and private-mode sequences received, in order ("?u", ">1u").
  const std::vector<std::string>& private_sequences() const { return private_sequences_; }
  // The OSC strings received, in order ("10;?").
  const std::vector<std::string>& strings() const { return strings_; }
  // Sequences it did not understand, for tests to insist there are none.
  const std::vector<std::string>& unknown() const { return unknown_; }
  std::string row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
      const char32_t glyph = cell(column, row).glyph;
      text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
    }
    return text;
  }

 private:
  enum class State { ground, escape, csi, osc, osc_escape };

  void take(unsigned char byte) {
    switch (state_) {
      case State::ground: return ground(byte);
      case State::escape:
        if (byte == '[') {
          state_ = State::csi;
          params_.clear();
        } else if (byte == ']') {
          state_ = State::osc;
          params_.clear();
        } else {
          unknown_.push_back(std::string("ESC ") + static_cast<char>(byte));
          state_ = State::ground;
        }
        return;
      // An OSC string up to BEL or ST: a question or a setting, never text.
      case State::osc:
        if (byte == '\a') {
          end_osc();
        } else if (byte == 0x1B) {
          state_ = State::osc_escape;
        } else {
          params_ += static_cast<char>(byte);
        }
        return;
      case State::osc_escape:
        if (byte == '\\') {
          end_osc();
        } else {
          unknown_.push_back("OSC " + params_ + " cut short");
          state_ = State::ground;
        }
        return;
      case State::csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::ground;
          csi(static_cast<char>(byte));
        } else {
          params_ += static_cast<char>(byte);
        }
        return;
    }
  }

  void end_osc() {
    strings_.push_back(params_);
    state_ = State::ground;
  }

  void ground(unsigned char byte) {
    // Tested before the controls, so a byte inside a character is not taken for one. Each adds 6
    // bits: 0xC3 0xA9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    if (utf8_left_ > 0) {
      code_point_ = (code_point_ << 6) | (byte & 0x3F);
      if (--utf8_left_ == 0) print(code_point_);
      return;
    }
    switch (byte) {
      case 0x1B: state_ = State::escape; return;
      case '\r':
        x_ = 1;
        pending_wrap_ = false;
        return;
      case '\n':
        // Moves down in the same column; going back to column 1 takes a '\r'.
        line_feed();
        pending_wrap_ = false;
        return;
      case '\b':
        if (x_ > 1) --x_;
        pending_wrap_ = false;
        return;
      case '\a': ++bells_; return;
      default: break;
    }
    if (byte < 0x20) {
      unknown_.push_back("control " + std::to_string(byte));
    } else if (byte < 0x80) {
      print(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      code_point_ = byte & 0x1F;
      utf8_left_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      code_point_ = byte & 0x0F;
      utf8_left_ = 2;
    } else {
      unknown_.push_back("byte " + std::to_string(byte));
    }
  }

  void print(char32_t glyph) {
    if (pending_wrap_) {
      x_ = 1;
      line_feed();
      pending_wrap_ = false;
    }
    at(x_, y_) = VtCell{glyph, shown_fg(), bg_};
    if (x_ < columns_)
      ++x_;
    else
      pending_wrap_ = true;
  }

  void line_feed() {
    if (y_ < rows_) {
      ++y_;
      return;
    }
    ++scrolls_;
    // Dropping the first row and adding one at the end keeps the grid's size; the cursor stays on
    // the last row.
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(cells_.size() + columns_, VtCell{U' ', fg_, bg_});
  }

  std::vector<int> numbers(std::string_view text) const {
    // An empty parameter is -1, so "1;;31" gives 1, -1, 31. There is always at least one value,
    // which makes p[0] valid for csi().
    std::vector<int> values(1, -1);
    for (char ch : text) {
      if (ch == ';') {
        values.push_back(-1);
      } else if (ch >= '0' && ch <= '9') {
        values.back() = (values.back() < 0 ? 0 : values.back() * 10) + (ch - '0');
      }
    }
    return values;
  }

  void csi(char final) {
    const bool query = final == 'c';  // device attributes: nothing to show
    // Recorded with its final byte and otherwise without effect: cursor, colours and a waiting
    // wrap stay as they are.
    if (query || (!params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '<'))) {
      private_sequences_.push_back(params_ + final);
      return;
    }
    std::vector<int> p = numbers(params_);
    // A missing, empty or zero parameter takes the fallback, so "5H" goes to row 5, column 1.
    const auto arg = [&p](std::size_t k, int fallback) { return k < p.size() && p[k] > 0 ? p[k] : fallback; };
    pending_wrap_ = false;
    switch (final) {
      case 'H':
        y_ = clamp(arg(0, 1), rows_);
        x_ = clamp(arg(1, 1), columns_);
        return;
      case 'A': y_ = clamp(y_ - arg(0, 1), rows_); return;
      case 'B': y_ = clamp(y_ + arg(0, 1), rows_); return;
      case 'C': x_ = clamp(x_ + arg(0, 1), columns_); return;
      case 'D': x_ = clamp(x_ - arg(0, 1), columns_); return;
      case 'G': x_ = clamp(arg(0, 1), columns_); return;
      // Erases from the cursor on and stops at the row's end: at column 78 of 80, 5 cells become
      // 3. The cursor does not move.
      case 'X': erase(x_, y_, std::min(columns_, x_ + arg(0, 1) - 1), y_); return;
      case 'K': erase(x_, y_, columns_, y_); return;
      case 'J':
        if (p[0] == 2) {
          erase_rows(1, rows_);
        } else {
          // Without a parameter, the rest of the cursor's row and the rows below are erased; on
          // the last row there are none below.
          erase(x_, y_, columns_, y_);
          erase_rows(y_ + 1, rows_);
        }
        return;
      case 'm': return sgr(p);
      default: unknown_.push_back("CSI " + params_ + final);
    }
  }

  void sgr(const std::vector<int>& p) {
    for (int code : p) {
      if (code <= 0) {
        fg_ = 39;
        bg_ = 49;
        bold_ = false;
      } else if (code == 1 || code == 22) {
        bold_ = code == 1;
      } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97) || code == 39) {
        fg_ = code;
      } else if ((code >= 40 && code <= 47) || code == 49) {
        bg_ = code;
      } else {
        unknown_.push_back("SGR " + std::to_string(code));
      }
    }
  }

  // Bold shows the base colours bright, as xterm, the Linux console and
  // terminals of 8 colours do.
  int shown_fg() const { return bold_ && fg_ >= 30 && fg_ <= 37 ? fg_ + 60 : fg_; }

  void erase(int from_column, int row, int to_column, int to_row) {
    // The foreground goes back to the default, so erased cells compare equal whatever text colour
    // was set.
    for (int y = row; y <= to_row; ++y)
      for (int x = from_column; x <= to_column; ++x) at(x, y) = VtCell{U' ', 39, erase_fills_background_ ? bg_ : 49};
  }
  void erase_rows(int from, int to) {
    if (from <= to) erase(1, from, columns_, to);
  }

  static int clamp(int value, int limit) { return value < 1 ? 1 : value > limit ? limit : value; }
  VtCell& at(int column, int row) { return cells_[(row - 1) * columns_ + (column - 1)]; }

  int columns_;
  int rows_;
  std::vector<VtCell> cells_;
  bool erase_fills_background_;
  int x_ = 1;
  int y_ = 1;
  bool pending_wrap_ = false;
  int fg_ = 39;
  int bg_ = 49;
  bool bold_ = false;
  State state_ = State::ground;
  std::string params_;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  int bells_ = 0;
  int scrolls_ = 0;
  std::vector<std::string> unknown_;
  std::vector<std::string> private_sequences_;
  std::vector<std::string> strings_;
};

}  // namespace testing_vt
