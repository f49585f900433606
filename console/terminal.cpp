/*
 * Gathers terminal output in output_ until flush writes it, and meets keys, signals and timeouts
 * in wait_once. The calls that poll, wait or sleep present the screen first and then go through
 * wait_once, which feeds input to the decoder and turns its items into keys, a suspension or a
 * Quit. Signal handlers cannot reach the object, so they use file-level state: a pipe for signals
 * handled later and an undo copy for fatal ones. take_over and give_back bracket the time the
 * terminal's modes are changed.
 */
#include "console/terminal.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace console {

namespace {

// Answers come in the order of the queries and nearly every terminal answers the second, so its
// answer also tells that no kitty answer is still to come.
constexpr std::string_view query_keyboard_protocol = "\x1b[?u\x1b[c";  // kitty flags, then device attributes
constexpr std::string_view enable_kitty_keys = "\x1b[>1u";  // push "disambiguate escape codes"
constexpr std::string_view disable_kitty_keys = "\x1b[<u";  // pop it again
constexpr std::string_view default_colours = "\x1b[0m";
// A terminal that never answers the query is not waited for longer than this.
constexpr std::chrono::milliseconds answer_wait{300};
constexpr unsigned pit_clock_hz = 1193180;  // the speaker's timer input

// What the signal handlers need; only one Terminal exists at a time.
int signal_pipe[2] = {-1, -1};
int fatal_fd = -1;
termios fatal_termios{};
char fatal_undo[32];
volatile sig_atomic_t fatal_undo_length = 0;
// The handler uses the undo copy only while this is set. record_undo clears it before touching the
// copy and sets it last, so a signal in between never sees half of one.
volatile sig_atomic_t fatal_armed = 0;
volatile sig_atomic_t fatal_tone = 0;

constexpr int forwarded_signals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGINT, SIGTERM, SIGHUP};
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction previous_actions[NSIG];

// Only records the signal; it is handled where the program waits.
void forward_signal(int number) {
  // The interrupted code may be about to read errno, which a failed write would change. The pipe
  // does not block, so when it is full the byte is dropped rather than the program hung.
  const int saved_errno = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Gives the terminal back with async-signal-safe calls only, then dies of
// the same signal.
void restore_and_die(int number) {
  if (fatal_armed) {
    if (fatal_tone) ioctl(fatal_fd, KIOCSOUND, 0);
    [[maybe_unused]] const ssize_t written = write(fatal_fd, fatal_undo, static_cast<size_t>(fatal_undo_length));
    tcsetattr(fatal_fd, TCSANOW, &fatal_termios);
  }
  // The signal is blocked while its handler runs, so the raised one stays pending and kills the
  // process by the default action once the handler returns.
  signal(number, SIG_DFL);
  raise(number);
}

void install(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes resume, but poll still fails with EINTR, which is what wakes
  // wait_once for a signal.
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, &previous_actions[number]);
}

void uninstall(int number) { sigaction(number, &previous_actions[number], nullptr); }

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Writes all of `data`, riding out interruptions and short writes.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

// Works on a copy, so the caller's modes stay intact for restoring. Without ISIG, Ctrl-C and
// Ctrl-Z arrive as bytes for handle_decoded; without ICRNL, Enter's carriage return stays distinct
// from the line feed of Ctrl-Enter.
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

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  // A negative timeout makes poll wait without limit.
  if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  // Rounded up: with 0.4 ms left, a timeout of 0 would make the caller's loop spin until the
  // deadline, while 1 sleeps past it.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

Terminal::Terminal(int input, int output) : in_(input), out_(output) {
  if (!isatty(in_) || !isatty(out_)) {
    errno = ENOTTY;
    fail("standard input and output must be a terminal");
  }
  if (tcgetattr(in_, &original_) != 0) fail("cannot read the terminal's modes");
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) fail("cannot create the signal pipe");
  // The pipe must exist before these handlers, which write to it.
  for (int number : forwarded_signals) install(number, forward_signal);
  for (int number : fatal_signals) install(number, restore_and_die);
  int keyboard_type = 0;
  on_linux_console_ = ioctl(out_, KDGKBTYPE, &keyboard_type) == 0;
  update_size();
  take_over();
  output_ = query_keyboard_protocol;  // goes out with the first frame
  queried_at_ = Clock::now();
}

Terminal::~Terminal() {
  // Order matters here: draining needs raw mode, give_back flushes what release queued, and the
  // handlers go before the pipe they write to is closed.
  nosound();
  drain_query_answers();
  renderer_.release(output_);
  give_back();
  for (int number : forwarded_signals) uninstall(number);
  for (int number : fatal_signals) uninstall(number);
  close(signal_pipe[0]);
  close(signal_pipe[1]);
  signal_pipe[0] = signal_pipe[1] = -1;
}

void Terminal::take_over() {
  const termios raw = raw_mode_of(original_);
  tcsetattr(in_, TCSADRAIN, &raw);
  taken_over_ = true;
  if (kitty_enabled_) output_ += enable_kitty_keys;
  // Comes after taken_over_ is set, since that decides whether the undo copy is armed.
  record_undo();
}

void Terminal::give_back() {
  // After a suspension the terminal may already be given back; a second pass would pop the
  // keyboard mode twice.
  if (!taken_over_) return;
  if (kitty_enabled_) output_ += disable_kitty_keys;
  flush();
  tcsetattr(in_, TCSADRAIN, &original_);
  taken_over_ = false;
  fatal_armed = 0;
}

// Keeps a copy of what undoes the terminal's current modes where a fatal
// signal's handler can reach it without allocating.
void Terminal::record_undo() {
  fatal_armed = 0;
  std::string undo(default_colours);
  if (kitty_enabled_) undo += disable_kitty_keys;
  undo += "\r\n";
  // At most 4 + 4 + 2 = 10 bytes, within the 32 of fatal_undo; a longer undo text must still fit.
  std::memcpy(fatal_undo, undo.data(), undo.size());
  fatal_undo_length = static_cast<sig_atomic_t>(undo.size());
  fatal_termios = original_;
  fatal_fd = in_;
  fatal_armed = taken_over_ ? 1 : 0;
}

void Terminal::suspend() {
  nosound();
  renderer_.release(output_);
  give_back();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  // Running again: SIGCONT has put a byte in the pipe, and handling it
  // takes the terminal over again and repaints.
  install(SIGTSTP, forward_signal);
}

void Terminal::present(const Screen& screen) {
  // Only the address is kept, for repainting after a resize or resume, so the screen must still
  // exist whenever signals are handled.
  shown_ = &screen;
  renderer_.render(screen, size_, output_);
  flush();
}

void Terminal::flush() {
  if (output_.empty()) return;
  const bool written = write_all(out_, output_);
  output_.clear();
  // Does not throw, as the destructor flushes too; the next wait_once turns the status, 129, into
  // Quit. An earlier reason to quit is kept.
  if (!written && quit_status_ == 0) quit_status_ = 128 + SIGHUP;
}

void Terminal::poll_keys(const Screen& screen, KeyBuffer& keys) {
  // What was written shows before the keyboard is looked at, even when keys
  // typed ahead mean the program never waits.
  present(screen);
  // A deadline of now gives poll a timeout of 0, so this is a single pass that does not block.
  wait_once(keys, Clock::now());
}

void Terminal::wait_for_key(const Screen& screen, KeyBuffer& keys) {
  present(screen);
  while (keys.empty()) wait_once(keys, Clock::time_point::max());
}

void Terminal::sleep_for(const Screen& screen, KeyBuffer& keys, std::chrono::milliseconds duration) {
  // The bell needs a length, which sound does not know, so the tone waits for this delay. Clearing
  // it keeps a later delay from ringing again.
  if (bell_hz_ != 0) {
    // The Linux console's bell, tuned to the tone and lasting the delay.
    output_ += "\x1b[10;" + std::to_string(bell_hz_) + "]\x1b[11;" + std::to_string(duration.count()) +
               "]\a\x1b[10]\x1b[11]";
    bell_hz_ = 0;
  }
  present(screen);
  // Keys and signals wake the wait early without ending the delay; the keys gather in the buffer.
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) wait_once(keys, end);
}

void Terminal::sound(unsigned hz) {
  nosound();
  if (hz == 0) return;
  // The request takes a clock divisor, not a frequency: 440 Hz gives 1193180 / 440 = 2711. Zero
  // has already returned above, which also avoids dividing by it.
  if (on_linux_console_ && ioctl(out_, KIOCSOUND, pit_clock_hz / hz) == 0) {
    tone_on_ = true;
    fatal_tone = 1;
  } else if (on_linux_console_) {
    bell_hz_ = hz;
  } else {
    output_ += '\a';
  }
}

void Terminal::nosound() {
  if (tone_on_) ioctl(out_, KIOCSOUND, 0);
  tone_on_ = false;
  fatal_tone = 0;
  bell_hz_ = 0;
}

void Terminal::finish(const Screen& screen) {
  if (quit_status_ != 128 + SIGHUP) renderer_.render(screen, size_, output_);
  renderer_.release(output_);
  flush();
}

void Terminal::wait_once(KeyBuffer& keys, Clock::time_point deadline) {
  // A flush just before may have found the terminal gone; waiting first could block forever.
  if (quit_status_ != 0) throw Quit{quit_status_};
  const auto pending = decoder_.deadline();
  // A held byte such as a lone ESC becomes a key only by timeout, so the wait must end in time for
  // expire to resolve it.
  if (pending && *pending < deadline) deadline = *pending;

  pollfd watched[2] = {{in_, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  const int ready = poll(watched, 2, milliseconds_until(deadline));
  if (ready < 0 && errno != EINTR) lost();
  if (ready > 0 && (watched[1].revents & POLLIN)) handle_signals();
  // Hang-ups and errors are read as well, because it is the failing read that reports the loss.
  if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) read_input(keys);
  decoder_.expire(Clock::now(), decoded_);
  handle_decoded(keys);
  if (quit_status_ != 0) throw Quit{quit_status_};
}

void Terminal::read_input(KeyBuffer& keys) {
  char bytes[4096];
  const ssize_t count = read(in_, bytes, sizeof bytes);
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) lost();
  if (count <= 0) return;
  decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)), Clock::now(), decoded_);
  handle_decoded(keys);
}

void Terminal::handle_decoded(KeyBuffer& keys) {
  std::vector<Decoded> items;
  // Leaves decoded_ empty before any item is handled, so a Quit thrown midway leaves nothing to be
  // handled twice.
  items.swap(decoded_);
  for (const Decoded& item : items) {
    switch (item.kind) {
      case Decoded::Kind::key:
        if (item.value == key::ctrl_c) throw Quit{128 + SIGINT};
        if (item.value == key::ctrl_z)
          suspend();
        else
          keys.push_back(item.value);
        break;
      case Decoded::Kind::kitty_flags:
        // Repeated answers must not push the mode again, since give_back pops it once.
        if (!kitty_enabled_) {
          kitty_enabled_ = true;
          output_ += enable_kitty_keys;
          record_undo();
          flush();
        }
        break;
      case Decoded::Kind::device_attributes:
        attributes_answered_ = true;
        break;
    }
  }
}

void Terminal::handle_signals() {
  bool resized = false;
  bool resumed = false;
  unsigned char numbers[64];
  ssize_t count;
  // Reads until the pipe is empty, so several resizes cost one repaint. After suspend returns,
  // this same loop picks up the SIGCONT byte.
  while ((count = read(signal_pipe[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t k = 0; k < count; ++k) {
      switch (numbers[k]) {
        case SIGWINCH: resized = true; break;
        case SIGCONT: resumed = true; break;
        case SIGTSTP: suspend(); break;
        // SIGTERM, for example, gives 128 + 15 = 143; with several such signals the last one read
        // counts.
        default: quit_status_ = 128 + numbers[k]; break;
      }
    }
  }
  if (quit_status_ != 0) return;
  // SIGCONT can also come without a suspend, when the modes were never given back and a repaint is
  // enough.
  if (resumed && !taken_over_) take_over();
  if (resized || resumed) {
    update_size();
    renderer_.invalidate();
    if (shown_) present(*shown_);
  }
}

void Terminal::drain_query_answers() {
  // An answer still on its way would otherwise land in the shell's input.
  const auto deadline = queried_at_ + answer_wait;
  while (taken_over_ && !attributes_answered_ && quit_status_ != 128 + SIGHUP) {
    pollfd watched{in_, POLLIN, 0};
    // Once the 300 ms have passed the timeout is 0, so only input already waiting is taken. Keys
    // among it are discarded.
    if (poll(&watched, 1, milliseconds_until(deadline)) <= 0) return;
    char bytes[256];
    const ssize_t count = read(in_, bytes, sizeof bytes);
    if (count <= 0) return;
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)), Clock::now(), decoded_);
    for (const Decoded& item : decoded_)
      if (item.kind == Decoded::Kind::device_attributes) attributes_answered_ = true;
    decoded_.clear();
  }
}

// Keeps the last known size when the terminal reports none or a zero.
void Terminal::update_size() {
  winsize size{};
  if (ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    size_ = {size.ws_col, size.ws_row};
}

void Terminal::lost() {
  // Stored as well as thrown, so that finish skips its frame and the destructor does not wait for
  // answers.
  quit_status_ = 128 + SIGHUP;
  throw Quit{quit_status_};
}

}  // namespace console
