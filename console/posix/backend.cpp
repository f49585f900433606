#include "console/posix/backend.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <utility>

#include "console/core/exit_status.hpp"
#include "console/terminal/sequences.hpp"

namespace console {

std::unique_ptr<Backend> open_backend() {
  return std::make_unique<posix::TerminalBackend>(STDIN_FILENO, STDOUT_FILENO);
}

namespace posix {

namespace {

// How long the answer to the start-up query may take: a link of a second's
// round trip (ssh to the other side of the world, a mobile link) with room
// for the terminal itself. A terminal that never answers costs this once,
// and only to an Esc typed before it is over, or an end that comes sooner.
constexpr std::chrono::milliseconds answer_wait{1500};

constexpr std::size_t read_chunk = 4096;

// How long the first frame waits for the terminal to tell its colours.
constexpr std::chrono::milliseconds start_colour_wait{250};

}  // namespace

// Room kept from the start for what the program writes and reads as it
// ends, so that ending allocates nothing: memory may be what ran out. A
// whole frame, and what the decoder makes of a chunk of bytes read.
TerminalBackend::TerminalBackend(int input, int output) : tty_(input, output), keys_(read_chunk), paint_(output) {
  output_.reserve(terminal::frame_bytes_bound);
  update_size();
  take_over();
  // The questions go out with the first frame, or ahead of it where the
  // first frame waits for the foreground's answer.
  output_ += terminal::ansi::query_keyboard_protocol;
  const bool ask_foreground = may_ask_foreground();
  if (ask_foreground) output_ += terminal::ansi::query_foreground;
  output_ += terminal::ansi::query_device_attributes;
  keys_.decoder().expect_answer(Clock::now() + answer_wait);
  if (ask_foreground) learn_start_foreground();
}

static_assert(std::is_same_v<Tty::Clock, Backend::Clock>);

TerminalBackend::~TerminalBackend() {
  if (finished_) return;
  finishing_ = true;
  stop_tone();
  if (leave_from_background()) return;
  swallow_outstanding_answers();
  paint_.release(output_);
  give_back();
}

// The Linux console is not asked its foreground: it would show the
// question as text.
bool TerminalBackend::may_ask_foreground() const {
  const char* term = std::getenv("TERM");
  return !tty_.on_linux_console() && !(term != nullptr && std::string_view(term).starts_with("linux"));
}

// The colour the first menu is drawn in: the terminal's default foreground,
// asked by OSC 10 ahead of the device attributes, whose answer tells that no
// other answer is coming. The first frame waits for the two answers at most
// start_colour_wait: a terminal that answers neither (Eterm, Emacs's term)
// costs that once, and on a link slower than that the menu is light gray.
void TerminalBackend::learn_start_foreground() {
  const Clock::time_point until = Clock::now() + start_colour_wait;
  flush();
  char bytes[256];
  bool told = false;
  while (!told && keys_.decoder().answer_expected() && Clock::now() < until && quit_status_ == 0) {
    const std::optional<std::size_t> count = tty_.read_until(bytes, sizeof bytes, until);
    if (!count) return;
    keys_.feed(std::string_view(bytes, *count), Clock::now());
    // What else came (keys typed meanwhile) waits in keys_ to be handled.
    if (const std::optional<std::uint8_t> foreground = keys_.foreground_told()) {
      start_foreground_ = *foreground;
      told = true;
    }
  }
}

void TerminalBackend::take_over() {
  tty_.take_modes();
  if (kitty_enabled_) output_ += terminal::ansi::push_kitty_keys;
  record_undo();
}

void TerminalBackend::give_back() {
  if (!tty_.modes_taken()) return;
  if (kitty_enabled_) output_ += terminal::ansi::pop_kitty_keys;
  flush();
  tty_.give_modes_back();
}

// Keeps a copy of what undoes the terminal's current state where a fatal
// signal's handler can reach it without allocating.
void TerminalBackend::record_undo() {
  std::string undo(terminal::ansi::reset_colours);
  if (kitty_enabled_) undo += terminal::ansi::pop_kitty_keys;
  // The cursor on the row below the screen, as at a normal end.
  undo += terminal::ansi::last_row;
  undo += terminal::ansi::new_line;
  tty_.set_fatal_undo(undo);
}

void TerminalBackend::suspend() {
  stop_tone();
  await_answer_before_stop();
  paint_.release(output_);
  give_back();
  stop_until_foreground(SIGTSTP);
  // Ending: the wait that comes next ends the program without touching the
  // terminal, which may be the shell's now.
  if (tty_.terminating()) return;
  // Running again, or the stop could not take effect: either way the
  // program never runs with the terminal given back.
  Tty::Events resumed;
  resumed.resumed = true;
  handle_events(resumed);
}

// Stops by `number`, and while the program is continued in the background
// (bg), stops again until it is brought to the foreground (fg), as a job
// that needs the terminal does. A terminating signal ends the stops: kill
// continues a stopped job so that it can end.
void TerminalBackend::stop_until_foreground(int number) {
  bool continued = tty_.stop(number);
  while (continued && !tty_.terminating() && !tty_.in_foreground()) continued = tty_.stop(SIGTTOU);
}

// The start-up answer still on its way is read before the terminal goes
// to the shell for a stop, or the shell would read it as typed; keys that
// come with it are kept for when the program runs again. Bounded by the
// answer's own wait, as at the end.
void TerminalBackend::await_answer_before_stop() {
  while (tty_.modes_taken() && quit_status_ == 0) {
    keys_.expire(Clock::now());
    const std::optional<Clock::time_point> due = keys_.decoder().answer_due();
    if (!due) return;
    char bytes[256];
    const std::optional<std::size_t> count = tty_.read_until(bytes, sizeof bytes, *due);
    if (!count) return;
    keys_.feed(std::string_view(bytes, *count), Clock::now());
  }
}

void TerminalBackend::present(const Screen& screen, bool whole) {
  paint_.present(screen, size_, whole, output_);
  flush();
}

void TerminalBackend::show_notice() {
  paint_.show_notice(size_, output_);
  flush();
}

// The tone, now that the frame it follows is shown: the speaker, the Linux
// console's bell tuned to it and lasting `duration`, or else the
// terminal's bell.
void TerminalBackend::start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) {
  if (hz == 0 || tty_.start_speaker(hz)) return;
  if (tty_.on_linux_console() && duration)
    TerminalPaint::linux_console_tone(hz, *duration, output_);
  else
    TerminalPaint::bell(output_);
  flush();
}

void TerminalBackend::flush() {
  std::string_view rest = output_;
  Tty::Written written = Tty::Written::stopped;
  while (written == Tty::Written::stopped) {
    written = tty_.write_all(rest, when_full());
    if (written == Tty::Written::stopped) read_while_writing();
  }
  output_.clear();
  if (written == Tty::Written::lost) mark_lost();
}

// Once the program is ending nothing waits for the terminal to take more.
// Until then input is read while the terminal takes no output, as long as
// what it brings can be kept.
Tty::WhenFull TerminalBackend::when_full() const {
  if (quit_status_ != 0) return Tty::WhenFull::drop;
  return keys_.waiting() < KeyBuffer::capacity ? Tty::WhenFull::wait_unless_input : Tty::WhenFull::wait;
}

// Input that arrives while the terminal takes no output is read all the
// same, so that a Ctrl-C typed then ends the program at once; the rest of
// it is handled where the program next waits.
void TerminalBackend::read_while_writing() {
  char bytes[read_chunk];
  const std::optional<std::size_t> count = tty_.read(bytes, sizeof bytes);
  if (!count) {
    mark_lost();
    return;
  }
  // Once the program is ending, keys are no longer wanted, and the room
  // kept for them is enough.
  if (finishing_) keys_.drop_waiting();
  if (keys_.feed_finding_ctrl_c(std::string_view(bytes, *count), Clock::now())) interrupt();
}

// Ctrl-C: the program ends as by SIGINT.
void TerminalBackend::interrupt() {
  if (quit_status_ == 0) quit_status_ = exit_status::interrupted;
}

Backend::Woken TerminalBackend::wait(Clock::time_point deadline, KeyBuffer& keys) {
  wait_once(keys, deadline == look_only ? Clock::now() : deadline);
  return {.repaint = std::exchange(repaint_, false)};
}

void TerminalBackend::finish(const Screen& screen) {
  if (finished_) return;
  finishing_ = true;
  stop_tone();
  if (leave_from_background()) return;
  if (!terminal_gone_) paint_.last_frame(screen, size_, output_);
  flush();
  swallow_outstanding_answers();
  paint_.release(output_);
  give_back();
  finished_ = true;
}

// Ending in the background (killed while stopped, or continued there):
// the terminal is the shell's, and writing to it or setting its modes
// would stop the program again instead of ending it.
bool TerminalBackend::leave_from_background() {
  if (tty_.in_foreground()) return false;
  tty_.forget_modes();
  finished_ = true;
  return true;
}

void TerminalBackend::quit_if_asked() const {
  if (quit_status_ != 0) throw Quit{quit_status_};
}

void TerminalBackend::wait_once(KeyBuffer& keys, Clock::time_point deadline) {
  quit_if_asked();
  const auto pending = keys_.decoder().deadline();
  if (pending && *pending < deadline) deadline = *pending;
  const Tty::Events events = tty_.wait(deadline);
  handle_events(events);
  if (events.input && quit_status_ == 0) read_input(keys);
  keys_.expire(Clock::now());
  keys_.hand_over(keys, *this);
  quit_if_asked();
}

void TerminalBackend::read_input(KeyBuffer& keys) {
  char bytes[read_chunk];
  const std::optional<std::size_t> count = tty_.read(bytes, sizeof bytes);
  if (!count) lost();
  if (*count == 0) return;
  keys_.feed(std::string_view(bytes, *count), Clock::now());
  keys_.hand_over(keys, *this);
}

// The terminal speaks the kitty keyboard protocol: it is switched to it,
// so that Esc is known at once.
void TerminalBackend::kitty_keys_spoken() {
  if (kitty_enabled_) return;
  kitty_enabled_ = true;
  output_ += terminal::ansi::push_kitty_keys;
  record_undo();
  flush();
}

void TerminalBackend::handle_events(const Tty::Events& events) {
  if (events.lost) lost();
  if (events.terminate != 0) {
    quit_status_ = exit_status::signalled_base + events.terminate;
    return;
  }
  if (events.suspend) suspend();
  if (tty_.terminating()) return;
  // Stopped from outside (SIGSTOP) and continued in the background: the
  // terminal is the shell's until fg.
  if (events.resumed && tty_.modes_taken() && !tty_.in_foreground()) stop_until_foreground(SIGTTOU);
  if (tty_.terminating()) return;
  if (events.resumed && !tty_.modes_taken()) take_over();
  if (events.resized || events.resumed) {
    update_size();
    paint_.invalidate();
    repaint_ = true;
  }
}

void TerminalBackend::swallow_outstanding_answers() {
  // An answer still on its way would otherwise land in the shell's input.
  // Keys typed meanwhile go with it: the program has ended.
  while (tty_.modes_taken() && !terminal_gone_) {
    keys_.expire(Clock::now());
    keys_.drop_waiting();
    const std::optional<Clock::time_point> due = keys_.decoder().answer_due();
    if (!due) return;
    char bytes[256];
    const std::optional<std::size_t> count = tty_.read_until(bytes, sizeof bytes, *due);
    if (!count) return;  // ending by a signal, or nothing left to read from
    keys_.feed(std::string_view(bytes, *count), Clock::now());
  }
}

// The terminal went away. SIGHUP ends with the same status, but the
// terminal may still be there: only this stops the program reading and
// writing on its way out.
void TerminalBackend::mark_lost() {
  terminal_gone_ = true;
  if (quit_status_ == 0) quit_status_ = exit_status::console_lost;
}

void TerminalBackend::lost() {
  mark_lost();
  quit_status_ = exit_status::console_lost;
  throw Quit{quit_status_};
}

void TerminalBackend::update_size() {
  const ConsoleSize size = tty_.size();
  if (size.columns > 0 && size.rows > 0) size_ = size;
}

}  // namespace posix
}  // namespace console
