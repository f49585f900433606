#include "console/posix/tty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/kd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/core/backend.hpp"

namespace console::posix {

namespace {

// What the signal handlers need; only one Tty exists at a time.
int signal_pipe[2] = {-1, -1};
int fatal_fd = -1;
termios fatal_termios{};
constexpr std::size_t fatal_undo_capacity = 64;
char fatal_undo[fatal_undo_capacity];
volatile sig_atomic_t fatal_undo_length = 0;
volatile sig_atomic_t fatal_armed = 0;
volatile sig_atomic_t fatal_speaker = 0;

constexpr int forwarded_signals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGINT, SIGTERM, SIGHUP};
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction previous_actions[NSIG];

#ifdef __linux__
constexpr unsigned pit_clock_hz = 1193180;  // the speaker's timer input
#endif

// Only records the signal; it is handled where the program waits.
void forward_signal(int number) {
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Gives the terminal back with async-signal-safe calls only, then dies of
// the same signal.
void restore_and_die(int number) {
  if (fatal_armed) {
#ifdef __linux__
    if (fatal_speaker) ioctl(fatal_fd, KIOCSOUND, 0);
#endif
    [[maybe_unused]] const ssize_t written = write(fatal_fd, fatal_undo, static_cast<size_t>(fatal_undo_length));
    tcsetattr(fatal_fd, TCSANOW, &fatal_termios);
  }
  signal(number, SIG_DFL);
  raise(number);
}

void install(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, &previous_actions[number]);
}

void uninstall(int number) { sigaction(number, &previous_actions[number], nullptr); }

termios raw_mode_of(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

int milliseconds_until(Tty::Clock::time_point deadline) {
  if (deadline == Tty::Clock::time_point::max()) return -1;
  const auto left = deadline - Tty::Clock::now();
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

Tty::Tty(int input, int output) : in_(input), out_(output) {
  if (!isatty(in_) || !isatty(out_)) throw NoConsole("standard input and output must be a terminal");
  if (tcgetattr(in_, &original_) != 0) throw NoConsole(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw NoConsole(std::string("cannot create the signal pipe: ") + std::strerror(errno));
  for (int number : forwarded_signals) install(number, forward_signal);
  for (int number : fatal_signals) install(number, restore_and_die);
#ifdef __linux__
  int keyboard_type = 0;
  on_linux_console_ = ioctl(out_, KDGKBTYPE, &keyboard_type) == 0;
#endif
  fatal_fd = in_;
  fatal_termios = original_;
}

Tty::~Tty() {
  stop_speaker();
  give_modes_back();
  for (int number : forwarded_signals) uninstall(number);
  for (int number : fatal_signals) uninstall(number);
  close(signal_pipe[0]);
  close(signal_pipe[1]);
  signal_pipe[0] = signal_pipe[1] = -1;
}

void Tty::take_modes() {
  const termios raw = raw_mode_of(original_);
  tcsetattr(in_, TCSADRAIN, &raw);
  modes_taken_ = true;
  fatal_armed = 1;
}

void Tty::give_modes_back() {
  if (!modes_taken_) return;
  fatal_armed = 0;
  tcsetattr(in_, TCSADRAIN, &original_);
  modes_taken_ = false;
}

void Tty::set_fatal_undo(std::string_view bytes) {
  const sig_atomic_t armed = fatal_armed;
  fatal_armed = 0;
  const std::size_t length = std::min(bytes.size(), fatal_undo_capacity);
  std::memcpy(fatal_undo, bytes.data(), length);
  fatal_undo_length = static_cast<sig_atomic_t>(length);
  fatal_armed = armed;
}

Tty::Events Tty::wait(Clock::time_point deadline) {
  pollfd watched[2] = {{in_, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  const int ready = poll(watched, 2, milliseconds_until(deadline));
  Events events;
  events.lost = ready < 0 && errno != EINTR;
  if (ready <= 0) return events;
  events.input = (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  if (watched[1].revents & POLLIN) {
    unsigned char numbers[64];
    ssize_t count;
    while ((count = ::read(signal_pipe[0], numbers, sizeof numbers)) > 0) {
      for (ssize_t k = 0; k < count; ++k) {
        switch (numbers[k]) {
          case SIGWINCH: events.resized = true; break;
          case SIGCONT: events.resumed = true; break;
          case SIGTSTP: events.suspend = true; break;
          default: events.terminate = numbers[k]; break;
        }
      }
    }
  }
  return events;
}

std::optional<std::size_t> Tty::read(char* bytes, std::size_t capacity) {
  const ssize_t count = ::read(in_, bytes, capacity);
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
  return count < 0 ? 0 : static_cast<std::size_t>(count);
}

std::size_t Tty::read_until(char* bytes, std::size_t capacity, Clock::time_point deadline) {
  pollfd watched{in_, POLLIN, 0};
  if (poll(&watched, 1, milliseconds_until(deadline)) <= 0) return 0;
  const ssize_t count = ::read(in_, bytes, capacity);
  return count < 0 ? 0 : static_cast<std::size_t>(count);
}

bool Tty::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(out_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready{out_, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

void Tty::stop() {
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  // Running again: SIGCONT has put a byte in the pipe.
  install(SIGTSTP, forward_signal);
}

TerminalSize Tty::size() const {
  winsize size{};
  if (ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) return {size.ws_col, size.ws_row};
  return {};
}

bool Tty::start_speaker([[maybe_unused]] unsigned hz) {
#ifdef __linux__
  if (on_linux_console_ && hz != 0 && ioctl(out_, KIOCSOUND, pit_clock_hz / hz) == 0) {
    speaker_on_ = true;
    fatal_speaker = 1;
    return true;
  }
#endif
  return false;
}

void Tty::stop_speaker() {
#ifdef __linux__
  if (speaker_on_) ioctl(out_, KIOCSOUND, 0);
#endif
  speaker_on_ = false;
  fatal_speaker = 0;
}

}  // namespace console::posix
