// Soak: the program on a pseudo-terminal under a long stream of random
// input — keys, escape sequences whole and cut short, UTF-8 good and bad,
// pastes, resizes — while its memory is watched. At the end the screen the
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

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "console/core/backend.hpp"
#include "console/core/console.hpp"
#include "console/core/exit_status.hpp"
#include "console/posix/backend.hpp"
#include "control/program.hpp"
#include "tests/support/vt_emulator.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// The terminal backend with its delays cut out: the beep's tone is still
// sent, the 200 ms are not waited.
class HurriedTerminal final : public console::Backend {
 public:
  HurriedTerminal() : terminal_(STDIN_FILENO, STDOUT_FILENO) {}
  void poll_keys(const console::Screen& screen, console::KeyBuffer& keys) override {
    terminal_.poll_keys(screen, keys);
  }
  void wait_for_key(const console::Screen& screen, console::KeyBuffer& keys) override {
    terminal_.wait_for_key(screen, keys);
  }
  void sleep_for(const console::Screen& screen, console::KeyBuffer& keys, Millis duration) override {
    terminal_.sleep_for(screen, keys, std::min(duration, Millis{0}));
  }
  void sound(unsigned hz) override { terminal_.sound(hz); }
  void nosound() override { terminal_.nosound(); }
  void finish(const console::Screen& screen) override { terminal_.finish(screen); }

 private:
  console::posix::Terminal terminal_;
};

int run_program_hurried() {
  HurriedTerminal backend;
  console::Console con(backend, backend.start_colours());
  int status = console::exit_status::ok;
  try {
    status = control::run_program(con);
  } catch (const console::Quit& quit) {
    status = quit.status;
  }
  backend.finish(con.screen());
  return status;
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
                                                   "\x1b[M !!"};
    return std::string(samples[pick(std::size(samples))]);
  }

  std::string cut_sequence() {
    static constexpr std::string_view samples[] = {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[?6", "\x1b[5"};
    return std::string(samples[pick(std::size(samples))]);
  }

  std::string utf8() {
    static constexpr std::string_view samples[] = {"\xc3\xa4", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xc3", "\xe2\x82",
                                                   "\x80",     "\xff",         "\xed\xa0\x80"};
    return std::string(samples[pick(std::size(samples))]);
  }

  std::string paste(std::size_t& keys) {
    const std::size_t length = 100 + static_cast<std::size_t>(pick(3000));
    std::string text;
    for (std::size_t k = 0; k < length; ++k) text += "0123456789 .e-x\r"[pick(16)];
    keys = length;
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

// One run of the program on the pseudo-terminal.
class Child {
 public:
  explicit Child(int master, const char* slave_name) : master_(master) {
    pid_ = fork();
    if (pid_ < 0) die("fork failed");
    if (pid_ == 0) {
      close(master_);
      setsid();
      const int terminal = open(slave_name, O_RDWR);
      if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(127);
      dup2(terminal, STDIN_FILENO);
      dup2(terminal, STDOUT_FILENO);
      close(terminal);
      std::exit(run_program_hurried());
    }
  }

  pid_t pid() const { return pid_; }

  // The wait status, once the program has ended.
  std::optional<int> ended() {
    int status = 0;
    if (!ending_ && waitpid(pid_, &status, WNOHANG) == pid_) ending_ = status;
    return ending_;
  }

  // The process's state and where in the kernel it waits.
  std::string where() const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream stat(proc + "/stat"), wchan(proc + "/wchan");
    std::string state, waits;
    std::getline(stat, state);
    std::getline(wchan, waits);
    return state + " waiting in " + waits;
  }

  long resident_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

 private:
  int master_;
  pid_t pid_;
  std::optional<int> ending_;
};

class Soak {
 public:
  Soak(std::size_t bytes, unsigned seed) : bytes_(bytes), generator_(seed) {
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) die("no pseudo-terminal");
    slave_name_ = name;
    resize(80, 25);
    // The terminal is raw even between runs and while the program gives it
    // back at its end: the stream goes on meanwhile, and in the terminal's
    // usual modes its Ctrl-C and Ctrl-Z bytes would become signals from
    // the terminal itself, as they would from a person typing them then.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }

  int run() {
    const auto start = Clock::now();
    start_child();
    while (sent_ < bytes_) {
      if (generator_.resize_due()) {
        const auto [columns, rows] = generator_.size();
        resize(columns, rows);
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
  void start_child() {
    // What was typed after the last run ended is not for this one.
    for (int round = 0; round < 2; ++round) {
      usleep(10000);
      tcflush(slave_, TCIFLUSH);
    }
    read_until_quiet(Millis{0});
    child_.emplace(master_, slave_name_.c_str());
    ++runs_;
    output_.clear();
    // The start-up query is answered as a terminal without the kitty
    // protocol answers it.
    wait_for_output("\x1b[c");
    write_all("\x1b[?62;22c");
  }

  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Checks whether the program ended: by Esc or Ctrl-C it is started
  // again; any other ending fails the soak.
  void check_child() {
    const std::optional<int> status = child_->ended();
    if (!status) {
      if (++samples_ % 64 == 0) sample_memory();
      return;
    }
    expect_ending(*status, {console::exit_status::ok, console::exit_status::interrupted});
    start_child();
  }

  static void expect_ending(int status, std::initializer_list<int> allowed) {
    if (WIFSIGNALED(status)) die(std::string("the program was killed by ") + strsignal(WTERMSIG(status)));
    const int code = WEXITSTATUS(status);
    if (std::find(allowed.begin(), allowed.end(), code) == allowed.end())
      die("the program ended with status " + std::to_string(code));
  }

  void sample_memory() {
    const long kb = child_->resident_kb();
    if (kb <= 0) return;
    lowest_kb_ = lowest_kb_ < 0 ? kb : std::min(lowest_kb_, kb);
    highest_kb_ = std::max(highest_kb_, kb);
  }

  bool read_available(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0 || !(ready.revents & POLLIN)) return false;
    char chunk[65536];
    const ssize_t count = read(master_, chunk, sizeof chunk);
    if (count <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(count));
    // Only the output since the last repaint is kept.
    if (output_.size() > (1u << 22)) output_.erase(0, output_.size() - (1u << 20));
    return true;
  }

  void read_until_quiet(Millis quiet) {
    while (read_available(static_cast<int>(quiet.count()))) {
    }
  }

  void wait_for_output(std::string_view text) {
    const auto deadline = Clock::now() + Millis{10000};
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) die("the program wrote nothing");
      read_available(10);
    }
  }

  // Writes `bytes`, or what the program takes of them before it ends.
  void write_all(std::string_view bytes) {
    const auto deadline = Clock::now() + Millis{10000};
    while (!bytes.empty()) {
      pollfd ready[1] = {{master_, POLLIN | POLLOUT, 0}};
      if (poll(ready, 1, 100) <= 0) {
        if (child_->ended()) return;
        if (Clock::now() > deadline) die("the program takes no input and writes nothing: " + child_->where());
        continue;
      }
      if (ready[0].revents & POLLIN) read_available(0);
      if (ready[0].revents & POLLOUT) {
        const ssize_t written = write(master_, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
        if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
      }
    }
  }

  void type(const std::string& piece) {
    write_all(piece);
    sent_ += piece.size();
    // A lone Esc is an Esc only once nothing follows it for a moment.
    if (piece == "\x1b") usleep(30000);
    check_child();
  }

  // Ends at a known size with a stretch of input that cannot end the
  // program, then compares the screen its frames built with a repaint.
  void check_final_screen() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      resize(80, 25);
      read_until_quiet(Millis{300});
      check_child();
      // From a repaint at 80x25 on, the frames are followed.
      output_.clear();
      kill(child_->pid(), SIGWINCH);
      for (int k = 0; k < 300; ++k) {
        std::size_t keys = 0;
        const std::string piece = generator_.next(true, keys);
        write_all(piece);
        sent_ += piece.size();
        keys_ += keys;
      }
      read_until_quiet(Millis{300});
      if (const std::optional<int> status = child_->ended()) {
        // Ended after all (an Esc formed by the stream): once more.
        expect_ending(*status, {console::exit_status::ok, console::exit_status::interrupted});
        start_child();
        continue;
      }
      testing_vt::VtEmulator incremental(80, 25);
      incremental.feed(output_);
      output_.clear();
      kill(child_->pid(), SIGWINCH);
      read_until_quiet(Millis{300});
      testing_vt::VtEmulator repainted(80, 25);
      repainted.feed(output_);
      compare(incremental, repainted);
      kill(child_->pid(), SIGTERM);
      const auto deadline = Clock::now() + Millis{10000};
      for (;;) {
        if (const std::optional<int> status = child_->ended()) {
          expect_ending(*status, {console::exit_status::signalled_base + SIGTERM});
          return;
        }
        if (Clock::now() > deadline) die("the program did not end on SIGTERM");
        read_available(10);
      }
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
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  std::optional<Child> child_;
  std::string output_;
  std::size_t sent_ = 0;
  std::size_t keys_ = 0;
  int runs_ = 0;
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
