#include "console/posix/tty.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/kd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "console/core/backend.hpp"

namespace console::posix {

namespace {

// What the signal handlers share with the program; only one Tty exists at
// a time. Lock-free atomics, so handlers may set them and the program may
// take them without losing one that arrives in between.
using Flag = std::atomic<int>;
static_assert(Flag::is_always_lock_free);
Flag resize_pending{0};
Flag suspend_pending{0};
Flag resume_pending{0};
Flag terminate_pending{0};  // the signal's number; stays until the end
Flag lost_pending{0};       // stays until the end
int wakeup_pipe[2] = {-1, -1};

// What a fatal signal's handler restores: the undo bytes go where the output
// is written, each terminal gets its own modes back.
int fatal_write_fd = -1;
int fatal_input_fd = -1;
termios fatal_input_termios{};
int fatal_output_fd = -1;  // the separate output terminal, or -1
termios fatal_output_termios{};
int fatal_flags_fd = -1;  // a descriptor made non-blocking, or -1
int fatal_flags = 0;      // its file status flags as found
constexpr std::size_t fatal_undo_capacity = 64;
char fatal_undo[fatal_undo_capacity];
volatile sig_atomic_t fatal_undo_length = 0;
volatile sig_atomic_t fatal_armed = 0;
volatile sig_atomic_t fatal_speaker = 0;

// Signals the program handles where it waits. SIGPIPE means the terminal
// went away.
constexpr int noted_signals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Every other signal whose default action ends the process, each once
// (some systems give two names one number), handed to `act`. Nothing is
// allocated: the destructor goes through them too, when memory may be gone.
template <typename Act>
void for_each_fatal_signal(Act act) {
  bool seen[NSIG] = {};
  const auto once = [&](int number) {
    if (number <= 0 || number >= NSIG || seen[number]) return;
    seen[number] = true;
    act(number);
  };
  for (int number : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                     SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS})
    once(number);
#ifdef SIGSTKFLT
  once(SIGSTKFLT);
#endif
#ifdef SIGPWR
  once(SIGPWR);
#endif
#ifdef SIGIO
  once(SIGIO);
#endif
#ifdef SIGEMT
  once(SIGEMT);
#endif
#ifdef SIGLOST
  once(SIGLOST);
#endif
#ifdef SIGRTMIN
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) once(number);
#endif
}

struct sigaction previous_actions[NSIG];

#ifdef __linux__
constexpr unsigned pit_clock_hz = 1193180;  // the speaker's timer input
#endif

void wake_up() {
  const unsigned char byte = 0;
  // When the pipe is full it is readable already: the wait wakes anyway.
  [[maybe_unused]] const ssize_t written = write(wakeup_pipe[1], &byte, 1);
}

// Only records the signal; it is handled where the program waits.
void note_signal(int number) {
  const int saved_errno = errno;
  switch (number) {
    case SIGWINCH: resize_pending.store(1); break;
    case SIGTSTP: suspend_pending.store(1); break;
    case SIGCONT:
      // A continue answers any stop asked for before it.
      suspend_pending.store(0);
      resume_pending.store(1);
      break;
    case SIGPIPE: lost_pending.store(1); break;
    default: {
      int none = 0;
      terminate_pending.compare_exchange_strong(none, number);
      break;
    }
  }
  wake_up();
  errno = saved_errno;
}

// Gives the terminal back with async-signal-safe calls only, then dies of
// the same signal. The output descriptor does not block, so a terminal that
// stopped reading gets what fits and the rest is dropped; a descriptor made
// so gets its flags back last.
void restore_and_die(int number) {
  if (fatal_armed) {
#ifdef __linux__
    if (fatal_speaker) ioctl(fatal_write_fd, KIOCSOUND, 0);
#endif
    [[maybe_unused]] const ssize_t written = write(fatal_write_fd, fatal_undo, static_cast<size_t>(fatal_undo_length));
    tcsetattr(fatal_input_fd, TCSANOW, &fatal_input_termios);
    if (fatal_output_fd >= 0) tcsetattr(fatal_output_fd, TCSANOW, &fatal_output_termios);
    if (fatal_flags_fd >= 0) fcntl(fatal_flags_fd, F_SETFL, fatal_flags);
  }
  // Blocked while this handler runs, so it is delivered, by the default
  // action, as soon as the handler returns.
  signal(number, SIG_DFL);
  raise(number);
}

// A terminating signal ignored when the program started (nohup, a
// background job of a shell without job control) was meant to be ignored.
bool ignored_from_the_start(int number) {
  if (number == SIGWINCH || number == SIGCONT || number == SIGTSTP) return false;
  return previous_actions[number].sa_handler == SIG_IGN;
}

// One call a signal: the action found comes back with the one set, and is
// put back where it ignored the signal. Signals are blocked meanwhile (see
// install_handlers()), so none arrives between the two.
void install(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No handler interrupts another.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, &previous_actions[number]);
  if (ignored_from_the_start(number)) sigaction(number, &previous_actions[number], nullptr);
}

void install_handlers() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  for (int number : noted_signals) install(number, note_signal);
  for_each_fatal_signal([](int number) { install(number, restore_and_die); });
  sigprocmask(SIG_SETMASK, &before, nullptr);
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

// On a terminal that is only written to, only the output is made raw: the
// renderer's bare line feeds must keep their column.
termios raw_output_of(termios mode) {
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  return mode;
}

int milliseconds_until(Tty::Clock::time_point deadline) {
  if (deadline == Tty::Clock::time_point::max()) return -1;
  const auto left = deadline - Tty::Clock::now();
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool same_terminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// The terminal behind `fd` opened once more, for writing without blocking.
// A descriptor of its own, so the shell's descriptor keeps its flags
// whatever happens to the program. -1 when that is not possible.
int open_for_writing_without_blocking(int fd) {
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  const int opened = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened >= 0 && !same_terminal(opened, fd)) {
    close(opened);
    return -1;
  }
  return opened;
}

}  // namespace

Tty::Tty(int input, int output) : in_(input), out_(output), write_fd_(output) {
  if (!isatty(in_) || !isatty(out_)) throw NoConsole("standard input and output must be a terminal");
  if (tcgetattr(in_, &original_) != 0)
    throw NoConsole(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  separate_output_ = !same_terminal(in_, out_);
  if (separate_output_ && tcgetattr(out_, &output_original_) != 0)
    throw NoConsole(std::string("cannot read the output terminal's modes: ") + std::strerror(errno));
  if (pipe2(wakeup_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw NoConsole(std::string("cannot create the signal pipe: ") + std::strerror(errno));
  const int unblocking = open_for_writing_without_blocking(out_);
  if (unblocking >= 0) write_fd_ = unblocking;
  for (Flag* flag : {&resize_pending, &suspend_pending, &resume_pending, &terminate_pending, &lost_pending})
    flag->store(0);
  install_handlers();
#ifdef __linux__
  int keyboard_type = 0;
  on_linux_console_ = ioctl(out_, KDGKBTYPE, &keyboard_type) == 0;
#endif
  fatal_write_fd = write_fd_;
  fatal_input_fd = in_;
  fatal_input_termios = original_;
  fatal_output_fd = separate_output_ ? out_ : -1;
  fatal_output_termios = output_original_;
}

Tty::~Tty() {
  stop_speaker();
  give_modes_back();
  for (int number : noted_signals) uninstall(number);
  for_each_fatal_signal(uninstall);
  close(wakeup_pipe[0]);
  close(wakeup_pipe[1]);
  wakeup_pipe[0] = wakeup_pipe[1] = -1;
  if (write_fd_ != out_) close(write_fd_);
}

// Without waiting for output to drain: the bytes already written were
// processed as they were written, and a terminal that stopped reading must
// not keep its modes from being given back.
void Tty::set_modes(int fd, const termios& modes) { tcsetattr(fd, TCSANOW, &modes); }

void Tty::take_modes() {
  set_modes(in_, raw_mode_of(original_));
  if (separate_output_) set_modes(out_, raw_output_of(output_original_));
  write_without_blocking();
  modes_taken_ = true;
  fatal_armed = 1;
}

void Tty::give_modes_back() {
  if (!modes_taken_) return;
  fatal_armed = 0;
  set_modes(in_, original_);
  if (separate_output_) set_modes(out_, output_original_);
  write_as_found();
  modes_taken_ = false;
}

// Where the output terminal could not be opened again, the descriptor the
// shell shares is made non-blocking, only while the program has the
// terminal: the shell must find its flags as they were whenever it has it.
void Tty::write_without_blocking() {
  if (write_fd_ != out_) return;
  const int flags = fcntl(out_, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0 || fcntl(out_, F_SETFL, flags | O_NONBLOCK) != 0) return;
  found_output_flags_ = flags;
  fatal_flags = flags;
  fatal_flags_fd = out_;
}

void Tty::write_as_found() {
  if (found_output_flags_ < 0) return;
  fatal_flags_fd = -1;
  fcntl(out_, F_SETFL, found_output_flags_);
  found_output_flags_ = -1;
}

void Tty::set_fatal_undo(std::string_view bytes) {
  const sig_atomic_t armed = fatal_armed;
  fatal_armed = 0;
  const std::size_t length = std::min(bytes.size(), fatal_undo_capacity);
  std::memcpy(fatal_undo, bytes.data(), length);
  fatal_undo_length = static_cast<sig_atomic_t>(length);
  fatal_armed = armed;
}

void Tty::drain_wakeups() {
  unsigned char bytes[256];
  while (::read(wakeup_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool Tty::ending() const { return terminate_pending.load() != 0 || lost_pending.load() != 0; }

// A signal noted whose wake-up a wait elsewhere (a write, the last read)
// may have emptied from the pipe.
bool Tty::signal_pending() const {
  return ending() || resize_pending.load() != 0 || suspend_pending.load() != 0 || resume_pending.load() != 0;
}

Tty::Events Tty::wait(Clock::time_point deadline) {
  pollfd watched[2] = {{in_, POLLIN, 0}, {wakeup_pipe[0], POLLIN, 0}};
  const int ready = poll(watched, 2, signal_pending() ? 0 : milliseconds_until(deadline));
  Events events;
  events.lost = ready < 0 && errno != EINTR;
  if (ready > 0) {
    events.input = (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (watched[1].revents & POLLIN) drain_wakeups();
  }
  // The flags are read after the pipe is emptied: a signal that comes in
  // between leaves a byte for the next wait.
  events.resized = resize_pending.exchange(0) != 0;
  events.resumed = resume_pending.exchange(0) != 0;
  events.suspend = suspend_pending.exchange(0) != 0;
  events.terminate = terminate_pending.load();
  events.lost = events.lost || lost_pending.load() != 0;
  return events;
}

std::optional<std::size_t> Tty::read(char* bytes, std::size_t capacity) {
  const ssize_t count = ::read(in_, bytes, capacity);
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
  return count < 0 ? 0 : static_cast<std::size_t>(count);
}

// A terminating signal does not cut this wait short: it is bounded, and the
// program reads what it waits for (the start-up answer) on its way out.
std::optional<std::size_t> Tty::read_until(char* bytes, std::size_t capacity, Clock::time_point deadline) {
  if (lost_pending.load() != 0) return std::nullopt;
  pollfd watched[2] = {{in_, POLLIN, 0}, {wakeup_pipe[0], POLLIN, 0}};
  const int ready = poll(watched, 2, milliseconds_until(deadline));
  if (ready < 0 && errno != EINTR) return std::nullopt;
  if (ready <= 0) return 0;
  // Emptied, or the pipe would wake every wait after this one at once.
  if (watched[1].revents & POLLIN) drain_wakeups();
  if (lost_pending.load() != 0) return std::nullopt;
  if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
  return read(bytes, capacity);
}

Tty::Written Tty::write_all(std::string_view& bytes, WhenFull when_full) {
  while (!bytes.empty()) {
    const ssize_t written = write(write_fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0 || (errno != EINTR && errno != EAGAIN)) return Written::lost;
    if (ending() || when_full == WhenFull::drop) {
      bytes = {};
      return Written::all;
    }
    if (errno == EINTR) continue;
    // Waits for room, for a signal that may end the program, or for input.
    const bool watch_input = when_full == WhenFull::wait_unless_input;
    pollfd watched[3] = {{write_fd_, POLLOUT, 0}, {wakeup_pipe[0], POLLIN, 0}, {watch_input ? in_ : -1, POLLIN, 0}};
    const int ready = poll(watched, 3, -1);
    // Anything but a signal will not go away by trying again (too many
    // descriptors for the limit, say): the terminal is as good as gone.
    if (ready < 0 && errno != EINTR) return Written::lost;
    if (ready <= 0) continue;
    if (watched[1].revents & POLLIN) drain_wakeups();
    if (watched[2].revents & (POLLIN | POLLHUP | POLLERR)) return Written::stopped;
  }
  return Written::all;
}

bool Tty::stop(int number) {
  struct sigaction ours {};
  struct sigaction stopping {};
  stopping.sa_handler = SIG_DFL;
  sigemptyset(&stopping.sa_mask);
  resume_pending.store(0);
  sigaction(number, &stopping, &ours);
  // In a process group no shell controls, the kernel discards this stop
  // and raise() returns at once.
  raise(number);
  sigaction(number, &ours, nullptr);
  // Whatever continued the program is answered by the caller; a stop asked
  // for meanwhile is answered too.
  const bool continued = resume_pending.exchange(0) != 0;
  suspend_pending.store(0);
  return continued;
}

bool Tty::in_foreground() const {
  const pid_t foreground = tcgetpgrp(in_);
  // Not the controlling terminal: no shell can have it.
  return foreground < 0 || foreground == getpgrp();
}

bool Tty::terminating() const { return ending(); }

void Tty::forget_modes() {
  fatal_armed = 0;
  write_as_found();
  modes_taken_ = false;
}

ConsoleSize Tty::size() const {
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
