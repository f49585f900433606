#pragma once

// Runs a program in a pseudo-terminal the way a terminal would: it answers
// the primary device attributes query (as a terminal without the kitty
// keyboard protocol does), timestamps every byte the program writes, and
// reads the program's processor time from /proc.

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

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

  Clock::time_point started() const { return started_; }

  void send(std::string_view bytes) {
    [[maybe_unused]] ssize_t written = write(master_, bytes.data(), bytes.size());
  }

  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  struct Burst {
    std::size_t bytes = 0;
    Clock::time_point first{};
    Clock::time_point last{};
  };

  // Collects output until none has come for `quiet`, or `limit` passed.
  Burst collect(std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
                std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    Burst burst;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) break;
      char chunk[8192];
      const ssize_t count = read(master_, chunk, sizeof chunk);
      if (count <= 0) break;
      const auto now = Clock::now();
      if (burst.bytes == 0) burst.first = now;
      burst.last = now;
      burst.bytes += static_cast<std::size_t>(count);
      answer_queries(std::string_view(chunk, static_cast<std::size_t>(count)));
    }
    return burst;
  }

  // The program's processor time so far (user and system).
  Seconds cpu_time() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
      if (k == 14) utime = std::stol(field);
      if (k == 15) stime = std::stol(field);
    }
    return Seconds(double(utime + stime) / double(sysconf(_SC_CLK_TCK)));
  }

  // Waits for the program to end; returns when it did, or nothing after `limit`.
  bool wait_exit(std::chrono::milliseconds limit, Clock::time_point& when) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        when = Clock::now();
        exited_ = true;
        return true;
      }
      // Keep draining output so the program never blocks on a full pty.
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 1) > 0) {
        char chunk[4096];
        if (read(master_, chunk, sizeof chunk) > 0) answer_queries(std::string_view(chunk, sizeof chunk));
      }
    }
    return false;
  }

 private:
  void answer_queries(std::string_view output) {
    if (output.find("\x1b[c") != std::string_view::npos) send("\x1b[?62;22c");
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  Clock::time_point started_;
};

}  // namespace bench
