#pragma once

// Runs a program in a pseudo-terminal the way a terminal would: it answers
// the primary device attributes query (as a terminal without the kitty
// keyboard protocol does), timestamps every byte the program writes, and
// reads the program's processor time from /proc.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

class PtySession {
 public:
  PtySession(const std::vector<std::string>& command, int columns = 80, int rows = 25) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      setenv("TERM", "xterm-256color", 1);
      setenv("ESCDELAY", "25", 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    started_ = Clock::now();
  }
  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  Clock::time_point started() const { return started_; }

  // Types `bytes`; returns when they were handed to the terminal.
  Clock::time_point send(std::string_view bytes) {
    [[maybe_unused]] ssize_t written = write(master_, bytes.data(), bytes.size());
    return Clock::now();
  }

  // Changes the terminal's size; the kernel sends SIGWINCH to the program.
  Clock::time_point resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
    return Clock::now();
  }

  struct Burst {
    std::size_t bytes = 0;
    Clock::time_point first{};
    Clock::time_point last{};
  };

  // Waits up to `limit` for output to start, then collects it until none
  // has come for `quiet`: one burst, such as the repaint after a key.
  Burst await_burst(std::chrono::milliseconds quiet, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    Burst burst;
    const auto give_up = Clock::now() + limit;
    for (;;) {
      const auto now = Clock::now();
      const auto wait = burst.bytes == 0 ? give_up - now : quiet - (now - burst.last);
      if (wait <= wait.zero()) break;
      const std::size_t count = read_some(std::chrono::ceil<std::chrono::milliseconds>(wait));
      if (count == 0) {
        if (!readable_) break;
        continue;
      }
      const auto arrived = Clock::now();
      if (burst.bytes == 0) burst.first = arrived;
      burst.last = arrived;
      burst.bytes += count;
    }
    return burst;
  }

  // Reads whatever comes for `duration`; returns how many bytes did.
  std::size_t drain_for(std::chrono::milliseconds duration) {
    std::size_t total = 0;
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); now < end && readable_; now = Clock::now())
      total += read_some(std::chrono::ceil<std::chrono::milliseconds>(end - now));
    return total;
  }

  // The program's processor time so far, user and system, in clock ticks.
  long cpu_ticks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) return 0;
    // After the name: field 3 (state) onwards; utime and stime are 14 and 15.
    std::istringstream fields(text.substr(name_end + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
      if (k == 14) utime = std::stol(field);
      if (k == 15) stime = std::stol(field);
    }
    return utime + stime;
  }

  static double ticks_to_ms(long ticks) { return 1000.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)); }

  // Waits for the program to end, draining its output meanwhile; gives the
  // time it ended, or nothing after `limit`.
  bool wait_exit(std::chrono::milliseconds limit, Clock::time_point& when) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        when = Clock::now();
        exited_ = true;
        return true;
      }
      // Keep draining output so the program never blocks on a full pty;
      // a short poll keeps the exit time within a millisecond.
      read_some(std::chrono::milliseconds(1));
      if (!readable_) usleep(200);
    }
    return false;
  }

 private:
  // One read of what the program wrote, waiting up to `wait` for it.
  std::size_t read_some(std::chrono::milliseconds wait) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return 0;
    char chunk[8192];
    const ssize_t count = read(master_, chunk, sizeof chunk);
    if (count <= 0) {
      readable_ = false;  // the program has closed the terminal
      return 0;
    }
    answer_queries(std::string_view(chunk, static_cast<std::size_t>(count)));
    return static_cast<std::size_t>(count);
  }

  // A terminal without the kitty keyboard protocol answers only the device
  // attributes query.
  void answer_queries(std::string_view output) {
    if (output.find("\x1b[c") != std::string_view::npos) send("\x1b[?62;22c");
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool readable_ = true;
  Clock::time_point started_;
};

}  // namespace bench
