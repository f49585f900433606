// Soak: the program on a pseudo-terminal under a long stream of random
// input — keys, escape sequences whole and cut short, string controls and
// 8-bit C1 forms, UTF-8 good and bad, pastes, resizes, the start-up answer
// late and in pieces — while its memory is watched. At the end the screen the
// incremental frames built is compared with a full repaint of it.
//
//   soak [--bytes N] [--seed S]
//
// The program runs in a child process with the real terminal backend, the
// console and the whole key loop; only its delays are cut out, so that the
// stream is taken at the speed of the code rather than of the 200 ms beep. Esc and Ctrl-C in the stream end it now and
// then; it is then started again. Any other ending (a crash, a sanitizer report, a status other than 0 or 130) fails
// the soak, as does a final screen that differs from its repaint. Prints input bytes and keys per second and the range
// of the program's resident memory.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "console/core/backend.hpp"
#include "console/core/exit_status.hpp"
#include "console/posix/backend.hpp"
#include "control/program.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/vt_emulator.hpp"

namespace {

using testing_pty::Clock;
using testing_pty::Ending;
using testing_pty::Millis;
using testing_pty::ProgramOnPty;

// The terminal backend with its delays cut out: the beep's tone is still
// sent, the 200 ms are not waited.
class HurriedTerminal final : public console::Backend {
 public:
  HurriedTerminal() : terminal_(STDIN_FILENO, STDOUT_FILENO) {}
  bool screen_fits() override { return terminal_.screen_fits(); }
  void present(const console::Screen& screen, bool whole) override { terminal_.present(screen, whole); }
  void show_notice() override { terminal_.show_notice(); }
  // A wait until a deadline only looks, and the clock moves on to the
  // deadline as if it had been waited for.
  Woken wait(Clock::time_point deadline, console::KeyBuffer& keys) override {
    if (deadline != Clock::time_point::max() && deadline != look_only) {
      if (deadline > now()) skipped_ += deadline - now();
      deadline = look_only;
    }
    return terminal_.wait(deadline, keys);
  }
  bool attention_pending() const override { return terminal_.attention_pending(); }
  Clock::time_point now() const override { return Clock::now() + skipped_; }
  void start_tone(unsigned hz, std::optional<Millis>) override { terminal_.start_tone(hz, Millis{0}); }
  void stop_tone() override { terminal_.stop_tone(); }
  void finish(const console::Screen& screen) override { terminal_.finish(screen); }

 private:
  console::posix::TerminalBackend terminal_;
  Clock::duration skipped_{0};
};

int run_program_hurried() {
  HurriedTerminal backend;
  return control::run_session(backend);
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "soak: %s\n", why.c_str());
  std::exit(1);
}

// What the stream is made of.
class InputGenerator {
 public:
  explicit InputGenerator(unsigned seed) : random_(seed) {}

  // The next piece of input, and how many keys it types. `tame` leaves out
  // whatever could end the program or leave a sequence cut short.
  std::string next(bool tame, std::size_t& keys) {
    keys = 1;
    const int roll = pick(tame ? 80 : 100);
    if (roll < 25) return number();
    if (roll < 35) return "\r";
    if (roll < 45) return std::string(1, "abcde"[pick(5)]);
    if (roll < 55) return std::string(1, static_cast<char>(' ' + pick(95)));
    if (roll < 60) return pick(2) ? "\x7f" : "\b";
    if (roll < 70) return whole_sequence();
    if (roll < 75) return utf8();
    if (roll < 80) return paste(keys);
    if (roll < 85) return cut_sequence();
    if (roll < 87) return pick(8) ? "\x1b[27u" : "\x1b";  // Esc, in the kitty form or lone
    if (roll < 88) return "\x03";                         // Ctrl-C
    if (roll < 90) return "\x1a";                         // Ctrl-Z: no shell here can stop it
    return random_bytes(keys);
  }

  // The answer to the start-up query as a slow link brings it: after up to
  // two pieces of input, and whole or in two pieces with a pause between.
  std::size_t pieces_before_answer() { return static_cast<std::size_t>(pick(3)); }
  std::size_t answer_split(std::size_t length) {
    return pick(2) ? length : static_cast<std::size_t>(pick(int(length)));
  }
  Millis answer_pause() {
    constexpr Millis pauses[] = {Millis{0}, Millis{5}, Millis{30}, Millis{60}};
    return pauses[pick(std::size(pauses))];
  }

  // A resize now and then, to sizes below and above 80x25.
  bool resize_due() { return pick(200) == 0; }
  std::pair<int, int> size() { return {40 + pick(100), 12 + pick(40)}; }

 private:
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

  std::string number() {
    static constexpr std::string_view samples[] = {"12", "3.5", "-7", "1e38", "4e39", "0", "1 5 9", ".", "2.5e-3", "x"};
    return std::string(samples[pick(std::size(samples))]) + (pick(3) ? " " : "");
  }

  std::string whole_sequence() {
    static constexpr std::string_view samples[] = {"\x1b[A",
                                                   "\x1b[B",
                                                   "\x1b[C",
                                                   "\x1b[D",
                                                   "\x1b[1;5C",
                                                   "\x1b[15~",
                                                   "\x1bOP",
                                                   "\x1b[H",
                                                   "\x1b[3~",
                                                   "\x1b[57399u",
                                                   "\x1b[57414u",
                                                   "\x1bOM",
                                                   "\x1b[97;3u",
                                                   "\x1b"
                                                   "a",
                                                   "\x1b[?62c",
                                                   "\x1b[?0u",
                                                   "\x1b[200~",
                                                   "\x1b[201~",
                                                   "\x1b[M !!",
                                                   "\x1bP1$r0m\x1b\\",
                                                   "\x1b]52;c;YWJj\a",
                                                   "\x1b]11;rgb:0000/0000/0000\x1b\\",
                                                   "\x1b_Gi=1;OK\x1b\\",
                                                   "\x1bXsos\x1b\\",
                                                   "\x1b^pm\a",
                                                   "\x90"
                                                   "1$r0m\x9c",
                                                   "\x9d"
                                                   "0;title\x9c",
                                                   "\x9b"
                                                   "A",
                                                   "\x9b"
                                                   "?62;22c",
                                                   "\x8f"
                                                   "P"};
    return std::string(samples[pick(std::size(samples))]);
  }

  std::string cut_sequence() {
    static constexpr std::string_view samples[] = {"\x1b[",
                                                   "\x1b[1;",
                                                   "\x1bO",
                                                   "\x1b[?6",
                                                   "\x1b[5",
                                                   "\x1bP1$r",
                                                   "\x1b]0;ti",
                                                   "\x1b]52;c;",
                                                   "\x1b]0;t\x18",
                                                   "\x1bP1$r\x1a",
                                                   "\x9d"
                                                   "0;t"};
    return std::string(samples[pick(std::size(samples))]);
  }

  std::string utf8() {
    static constexpr std::string_view samples[] = {"\xc3\xa4", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xc3", "\xe2\x82",
                                                   "\x80",     "\xff",         "\xed\xa0\x80"};
    return std::string(samples[pick(std::size(samples))]);
  }

  std::string paste(std::size_t& keys) {
    const std::size_t length = 100 + static_cast<std::size_t>(pick(3000));
    if (pick(4) == 0) return clipboard_answer(length, keys);
    std::string text;
    for (std::size_t k = 0; k < length; ++k) text += "0123456789 .e-x\r"[pick(16)];
    keys = length;
    return text;
  }

  // A terminal's answer with the clipboard, as OSC 52 gives it: a string
  // control of any length, which types nothing.
  std::string clipboard_answer(std::size_t length, std::size_t& keys) {
    std::string text = "\x1b]52;c;";
    for (std::size_t k = 0; k < length; ++k)
      text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[pick(64)];
    text += pick(2) ? "\a" : "\x1b\\";
    keys = 0;
    return text;
  }

  std::string random_bytes(std::size_t& keys) {
    std::string bytes(1 + static_cast<std::size_t>(pick(16)), '\0');
    for (char& byte : bytes) byte = static_cast<char>(pick(256));
    keys = bytes.size();
    return bytes;
  }

  std::mt19937 random_;
};

// The terminal the program runs on. It is raw even between runs and while
// the program gives it back at its end: the stream goes on meanwhile, and
// in the terminal's usual modes its Ctrl-C and Ctrl-Z bytes would become
// signals from the terminal itself, as they would from a person typing
// them then. The soak answers the start-up query itself, late and in
// pieces, as a terminal without the kitty protocol answers it.
const testing_pty::Options terminal{.raw = true, .answering = testing_pty::Answering::nothing};

// How long the program may take no input and write nothing, or take to
// start or to end on SIGTERM.
constexpr Millis patience{10000};

class Soak {
 public:
  Soak(std::size_t bytes, unsigned seed) : bytes_(bytes), generator_(seed) {}

  int run() {
    const auto start = Clock::now();
    start_program();
    while (sent_ < bytes_) {
      if (generator_.resize_due()) {
        const auto [columns, rows] = generator_.size();
        program_->resize(columns, rows);
      }
      std::size_t keys = 0;
      type(generator_.next(false, keys));
      keys_ += keys;
    }
    check_final_screen();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("soak: %zu bytes, %zu keys in %.1f s: %.0f bytes/s, %.0f keys/s; %d runs of the program\n", sent_,
                keys_, seconds, sent_ / seconds, keys_ / seconds, runs_);
    std::printf("soak: resident memory %ld kB to %ld kB\n", lowest_kb_, highest_kb_);
    return 0;
  }

 private:
  // The first run, or the next one on the same terminal.
  void start_program() {
    if (!program_) {
      program_.emplace(run_program_hurried, terminal);
    } else {
      // What was typed after the last run ended is not for this one.
      for (int round = 0; round < 2; ++round) {
        usleep(10000);
        tcflush(program_->input_terminal(), TCIFLUSH);
      }
      program_->read_until_quiet(Millis{0});
      program_->start_again();
    }
    ++runs_;
    if (!program_->wait_for_output(testing_pty::device_attributes_query, 0, patience)) die("the program wrote nothing");
    pieces_before_answer_ = generator_.pieces_before_answer();
    answered_ = false;
  }

  void answer_when_due() {
    if (answered_ || pieces_before_answer_-- > 0) return;
    answered_ = true;
    const std::string_view answer = testing_pty::startup_answer(testing_pty::Answering::plain);
    const std::size_t split = generator_.answer_split(answer.size());
    program_->type(answer.substr(0, split), patience);
    if (split == answer.size()) return;
    std::this_thread::sleep_for(generator_.answer_pause());
    program_->type(answer.substr(split), patience);
  }

  // Checks whether the program ended: by Esc or Ctrl-C it is started
  // again; any other ending fails the soak.
  void check_program() {
    const std::optional<Ending> ending = program_->ended();
    if (!ending) {
      if (++samples_ % 64 == 0) sample_memory();
      return;
    }
    expect_ending(*ending, {console::exit_status::ok, console::exit_status::interrupted});
    start_program();
  }

  static void expect_ending(const Ending& ending, std::initializer_list<int> allowed) {
    if (!ending.exited) die(std::string("the program was killed by ") + strsignal(ending.status));
    if (std::find(allowed.begin(), allowed.end(), ending.status) == allowed.end())
      die("the program ended with status " + std::to_string(ending.status));
  }

  void sample_memory() {
    const long kb = program_->resident_kb();
    if (kb <= 0) return;
    lowest_kb_ = lowest_kb_ < 0 ? kb : std::min(lowest_kb_, kb);
    highest_kb_ = std::max(highest_kb_, kb);
  }

  // Writes `bytes`, or what the program takes of them before it ends.
  void write_all(std::string_view bytes) {
    answer_when_due();
    if (!program_->type(bytes, patience) && !program_->ended())
      die("the program takes no input and writes nothing: " + program_->where());
  }

  void type(const std::string& piece) {
    write_all(piece);
    // What the program writes in the stream is not looked at; only the
    // output from the last repaint on is.
    program_->clear_output();
    sent_ += piece.size();
    // A lone Esc is an Esc only once nothing follows it for a moment.
    if (piece == "\x1b") usleep(30000);
    check_program();
  }

  // Ends at a known size with a stretch of input that cannot end the
  // program, then compares the screen its frames built with a repaint.
  void check_final_screen() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      program_->resize(80, 25);
      program_->read_until_quiet(Millis{300});
      check_program();
      // From a repaint at 80x25 on, the frames are followed.
      program_->clear_output();
      kill(program_->pid(), SIGWINCH);
      for (int k = 0; k < 300; ++k) {
        std::size_t keys = 0;
        const std::string piece = generator_.next(true, keys);
        write_all(piece);
        sent_ += piece.size();
        keys_ += keys;
      }
      program_->read_until_quiet(Millis{300});
      if (const std::optional<Ending> ending = program_->ended()) {
        // Ended after all (an Esc formed by the stream): once more.
        expect_ending(*ending, {console::exit_status::ok, console::exit_status::interrupted});
        start_program();
        continue;
      }
      testing_vt::VtEmulator incremental(80, 25);
      incremental.feed(program_->output());
      program_->clear_output();
      kill(program_->pid(), SIGWINCH);
      program_->read_until_quiet(Millis{300});
      testing_vt::VtEmulator repainted(80, 25);
      repainted.feed(program_->output());
      compare(incremental, repainted);
      kill(program_->pid(), SIGTERM);
      const std::optional<Ending> ending = program_->wait_for_end(patience);
      if (!ending) die("the program did not end on SIGTERM");
      expect_ending(*ending, {console::exit_status::signalled_base + SIGTERM});
      return;
    }
    die("the program kept ending before the final screen could be checked");
  }

  static std::string describe(const testing_vt::VtCell& cell) {
    return "glyph U+" + std::to_string(static_cast<unsigned>(cell.glyph)) + " in SGR " + std::to_string(cell.fg) + "/" +
           std::to_string(cell.bg);
  }

  // A blank shows only its background.
  static bool same_look(const testing_vt::VtCell& a, const testing_vt::VtCell& b) {
    if (a.glyph == U' ' && b.glyph == U' ') return a.bg == b.bg;
    return a == b;
  }

  static void compare(const testing_vt::VtEmulator& shown, const testing_vt::VtEmulator& repaint) {
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        if (!same_look(shown.cell(column, row), repaint.cell(column, row)))
          die("the screen differs from its repaint at column " + std::to_string(column) + ", row " +
              std::to_string(row) + ": " + describe(shown.cell(column, row)) + " instead of " +
              describe(repaint.cell(column, row)) + "; the row was [" + shown.row_text(row) + "]");
    if (shown.cursor_column() != repaint.cursor_column() || shown.cursor_row() != repaint.cursor_row())
      die("the cursor differs from the repaint's");
    if (!shown.unknown().empty()) die("the program wrote a sequence no terminal knows: " + shown.unknown().front());
    std::printf("soak: the final screen equals its repaint\n");
  }

  std::size_t bytes_;
  InputGenerator generator_;
  std::optional<ProgramOnPty> program_;
  std::size_t sent_ = 0;
  std::size_t keys_ = 0;
  int runs_ = 0;
  std::size_t pieces_before_answer_ = 0;
  bool answered_ = false;
  std::size_t samples_ = 0;
  long lowest_kb_ = -1;
  long highest_kb_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t bytes = 200000;
  unsigned seed = 1;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string_view option = argv[k];
    if (option == "--bytes")
      bytes = std::strtoull(argv[k + 1], nullptr, 10);
    else if (option == "--seed")
      seed = static_cast<unsigned>(std::strtoul(argv[k + 1], nullptr, 10));
    else
      die("usage: soak [--bytes N] [--seed S]");
  }
  signal(SIGPIPE, SIG_IGN);
  return Soak(bytes, seed).run();
}
