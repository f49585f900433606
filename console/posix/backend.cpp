#include "console/posix/backend.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "console/core/exit_status.hpp"
#include "console/posix/terminfo.hpp"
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

// The renderer's options from the terminal's description; refuses a
// terminal the screen cannot be drawn on.
terminal::RendererOptions renderer_options_for(int output) {
  const TerminalDescription description = describe_terminal(std::getenv("TERM"), output);
  if (!description.can_position_cursor) {
    throw NoConsole("the terminal (TERM=" + description.name + ") cannot position the cursor");
  }
  if (!description.ansi_cursor_addressing) {
    throw NoConsole("the terminal (TERM=" + description.name + ") does not position the cursor as ANSI terminals do");
  }
  return {.erase_fills_background = description.erase_fills_background};
}

}  // namespace

TerminalBackend::TerminalBackend(int input, int output) : tty_(input, output), renderer_(renderer_options_for(output)) {
  update_size();
  take_over();
  output_ += terminal::ansi::query_keyboard_protocol;  // goes out with the first frame
  output_ += terminal::ansi::query_device_attributes;
  decoder_.expect_answer(Clock::now() + answer_wait);
}

static_assert(std::is_same_v<Tty::Clock, Backend::Clock>);

TerminalBackend::~TerminalBackend() {
  if (finished_) return;
  stop_tone();
  swallow_outstanding_answers();
  renderer_.release(output_);
  give_back();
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
  renderer_.release(output_);
  give_back();
  tty_.stop();
  // Running again, or the stop could not take effect: either way the
  // program never runs with the terminal given back.
  Tty::Events resumed;
  resumed.resumed = true;
  handle_events(resumed);
}

void TerminalBackend::present(const Screen& screen, bool whole) {
  if (whole) renderer_.invalidate();
  renderer_.render(screen, size_, output_);
  flush();
}

void TerminalBackend::show_notice() {
  renderer_.show_notice(size_, output_);
  flush();
}

// The tone, now that the frame it follows is shown: the speaker, the Linux
// console's bell tuned to it and lasting `duration`, or else the
// terminal's bell.
void TerminalBackend::start_tone(unsigned hz, std::optional<std::chrono::milliseconds> duration) {
  if (hz == 0 || tty_.start_speaker(hz)) return;
  if (tty_.on_linux_console() && duration) {
    output_ += terminal::ansi::bell_pitch;
    output_ += std::to_string(hz);
    output_ += terminal::ansi::linux_private_end;
    output_ += terminal::ansi::bell_duration;
    output_ += std::to_string(duration->count());
    output_ += terminal::ansi::linux_private_end;
    output_ += terminal::ansi::bell;
    output_ += terminal::ansi::default_bell;
  } else {
    output_ += terminal::ansi::bell;
  }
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
  if (written == Tty::Written::lost && quit_status_ == 0) quit_status_ = exit_status::console_lost;
}

// Once the program is ending nothing waits for the terminal to take more.
// Until then input is read while the terminal takes no output, as long as
// what it brings can be kept.
Tty::WhenFull TerminalBackend::when_full() const {
  if (quit_status_ != 0) return Tty::WhenFull::drop;
  return decoded_.size() < KeyBuffer::capacity ? Tty::WhenFull::wait_unless_input : Tty::WhenFull::wait;
}

// Input that arrives while the terminal takes no output is read all the
// same, so that a Ctrl-C typed then ends the program at once; the rest of
// it is handled where the program next waits.
void TerminalBackend::read_while_writing() {
  char bytes[read_chunk];
  const std::optional<std::size_t> count = tty_.read(bytes, sizeof bytes);
  if (!count) {
    quit_status_ = exit_status::console_lost;
    return;
  }
  const std::size_t first_new = decoded_.size();
  decoder_.feed(std::string_view(bytes, *count), Clock::now(), decoded_);
  const auto is_ctrl_c = [](const terminal::Decoded& item) {
    return item.kind == terminal::Decoded::Kind::key && item.value == key::ctrl_c;
  };
  if (std::any_of(decoded_.begin() + static_cast<std::ptrdiff_t>(first_new), decoded_.end(), is_ctrl_c)) interrupt();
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
  stop_tone();
  if (quit_status_ != exit_status::console_lost) renderer_.render(screen, size_, output_);
  flush();
  swallow_outstanding_answers();
  renderer_.release(output_);
  give_back();
  finished_ = true;
}

void TerminalBackend::quit_if_asked() const {
  if (quit_status_ != 0) throw Quit{quit_status_};
}

void TerminalBackend::wait_once(KeyBuffer& keys, Clock::time_point deadline) {
  quit_if_asked();
  const auto pending = decoder_.deadline();
  if (pending && *pending < deadline) deadline = *pending;
  const Tty::Events events = tty_.wait(deadline);
  handle_events(events);
  if (events.input && quit_status_ == 0) read_input(keys);
  decoder_.expire(Clock::now(), decoded_);
  handle_decoded(keys);
  quit_if_asked();
}

void TerminalBackend::read_input(KeyBuffer& keys) {
  char bytes[read_chunk];
  const std::optional<std::size_t> count = tty_.read(bytes, sizeof bytes);
  if (!count) lost();
  if (*count == 0) return;
  decoder_.feed(std::string_view(bytes, *count), Clock::now(), decoded_);
  handle_decoded(keys);
}

void TerminalBackend::handle_decoded(KeyBuffer& keys) {
  // What is handled here may bring more (a write that waits reads meanwhile),
  // which goes to decoded_ for the next time. The two buffers trade places
  // and keep their room, so reading allocates nothing once they have it.
  handling_.clear();
  handling_.swap(decoded_);
  for (const terminal::Decoded& item : handling_) {
    switch (item.kind) {
      case terminal::Decoded::Kind::key:
        if (item.value == key::ctrl_z)
          suspend();
        else
          keys.push_back(item.value);
        if (keys.interrupted()) return;  // the program ends: what follows is not handled
        break;
      case terminal::Decoded::Kind::kitty_flags:
        if (!kitty_enabled_) {
          kitty_enabled_ = true;
          output_ += terminal::ansi::push_kitty_keys;
          record_undo();
          flush();
        }
        break;
      case terminal::Decoded::Kind::device_attributes:
      case terminal::Decoded::Kind::answer: break;  // the decoder keeps track of the answers it expects
    }
  }
}

void TerminalBackend::handle_events(const Tty::Events& events) {
  if (events.lost) lost();
  if (events.terminate != 0) {
    quit_status_ = exit_status::signalled_base + events.terminate;
    return;
  }
  if (events.suspend) suspend();
  if (events.resumed && !tty_.modes_taken()) take_over();
  if (events.resized || events.resumed) {
    update_size();
    renderer_.invalidate();
    repaint_ = true;
  }
}

void TerminalBackend::swallow_outstanding_answers() {
  // An answer still on its way would otherwise land in the shell's input.
  // Keys typed meanwhile go with it: the program has ended.
  while (tty_.modes_taken() && quit_status_ != exit_status::console_lost) {
    decoder_.expire(Clock::now(), decoded_);
    decoded_.clear();
    const std::optional<Clock::time_point> due = decoder_.answer_due();
    if (!due) return;
    char bytes[256];
    const std::optional<std::size_t> count = tty_.read_until(bytes, sizeof bytes, *due);
    if (!count) return;  // ending by a signal, or nothing left to read from
    decoder_.feed(std::string_view(bytes, *count), Clock::now(), decoded_);
  }
}

void TerminalBackend::lost() {
  quit_status_ = exit_status::console_lost;
  throw Quit{quit_status_};
}

void TerminalBackend::update_size() {
  const ConsoleSize size = tty_.size();
  if (size.columns > 0 && size.rows > 0) size_ = size;
}

}  // namespace posix
}  // namespace console
