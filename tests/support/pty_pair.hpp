#pragma once

// A pseudo-terminal for tests in which the test itself is the terminal
// emulator: it types on the master side and reads what was written there,
// while the code under test holds the slave side.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_pty {

// Whether two sets of terminal modes are the same in every flag and control
// character.
inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

class PtyPair {
 public:
  PtyPair() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  }
  ~PtyPair() {
    close_master();
    close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  // The terminal goes away, as when its window is closed.
  void close_master() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  void resize(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Sends `bytes` as the terminal does for typed keys; false if they did
  // not all go.
  bool type(std::string_view bytes) const {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Everything written to the terminal so far, once nothing more has come
  // for 50 ms.
  std::string output() const { return drain(master_, quiet_ms); }

  // What the terminal sent that the code under test has not read.
  std::string unread_input() const { return drain(slave_, 0); }

  termios modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

 private:
  static constexpr int quiet_ms = 50;

  static std::string drain(int fd, int wait_ms) {
    std::string bytes;
    char chunk[4096];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, wait_ms) > 0 && (ready.revents & POLLIN)) {
      const ssize_t count = read(fd, chunk, sizeof chunk);
      if (count <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  int master_ = -1;
  int slave_ = -1;
};

}  // namespace testing_pty
