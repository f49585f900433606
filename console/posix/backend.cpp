#include "console/posix/backend.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "console/core/exit_status.hpp"
#include "console/posix/terminfo_apart.hpp"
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

// Room kept from the start for what the program writes and reads as it
// ends, so that ending allocates nothing: memory may be what ran out. A
// whole frame, and what the decoder makes of the bytes read meanwhile (one
// item a byte, and one held before them).
constexpr std::size_t decoded_room = read_chunk + 2;
// How long the first frame waits for the terminal to tell its colours.
constexpr std::chrono::milliseconds start_colour_wait{250};

// The renderer's options from the terminal's description; refuses a
// terminal the screen cannot be drawn on.
terminal::RendererOptions renderer_options_for(int output) {
  const TerminalDescription description = describe_terminal_apart(std::getenv("TERM"), output);
  if (!description.can_position_cursor) {
    throw NoConsole("the terminal (TERM=" + description.name + ") cannot position the cursor");
  }
  if (!description.ansi_cursor_addressing) {
    throw NoConsole("the terminal (TERM=" + description.name + ") does not position the cursor as ANSI terminals do");
  }
  return renderer_options(description);
}

}  // namespace

TerminalBackend::TerminalBackend(int input, int output) : tty_(input, output), renderer_(renderer_options_for(output)) {
  output_.reserve(terminal::frame_bytes_bound);
  decoded_.reserve(decoded_room);
  handling_.reserve(decoded_room);
  update_size();
  take_over();
  // The questions go out with the first frame, or ahead of it where the
  // first frame waits for the foreground's answer.
  output_ += terminal::ansi::query_keyboard_protocol;
  const bool ask_foreground = may_ask_foreground();
  if (ask_foreground) output_ += terminal::ansi::query_foreground;
  output_ += terminal::ansi::query_device_attributes;
  decoder_.expect_answer(Clock::now() + answer_wait);
  if (ask_foreground) learn_start_foreground();
}

static_assert(std::is_same_v<Tty::Clock, Backend::Clock>);

TerminalBackend::~TerminalBackend() {
  if (finished_) return;
  finishing_ = true;
  stop_tone();
  if (leave_from_background()) return;
  swallow_outstanding_answers();
  renderer_.release(output_);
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
  while (!told && decoder_.answer_expected() && Clock::now() < until && quit_status_ == 0) {
    const std::optional<std::size_t> count = tty_.read_until(bytes, sizeof bytes, until);
    if (!count) return;
    decoder_.feed(std::string_view(bytes, *count), Clock::now(), decoded_);
    // What else came (keys typed meanwhile) waits in decoded_ to be handled.
    for (const terminal::Decoded& item : decoded_) {
      if (item.kind != terminal::Decoded::Kind::foreground) continue;
      start_foreground_ = static_cast<std::uint8_t>(item.value);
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
  renderer_.release(output_);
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
    decoder_.expire(Clock::now(), decoded_);
    const std::optional<Clock::time_point> due = decoder_.answer_due();
    if (!due) return;
    char bytes[256];
    const std::optional<std::size_t> count = tty_.read_until(bytes, sizeof bytes, *due);
    if (!count) return;
    decoder_.feed(std::string_view(bytes, *count), Clock::now(), decoded_);
  }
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
  if (written == Tty::Written::lost) mark_lost();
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
    mark_lost();
    return;
  }
  // Once the program is ending, keys are no longer wanted, and the room
  // kept for them is enough.
  if (finishing_) decoded_.clear();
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
  finishing_ = true;
  stop_tone();
  if (leave_from_background()) return;
  if (!terminal_gone_) render_last_frame(screen);
  flush();
  swallow_outstanding_answers();
  renderer_.release(output_);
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

// Into the room kept for it; a frame that would need more (the notice of a
// too small terminal is made of strings) is left out when memory ran out,
// and the terminal is given back all the same.
void TerminalBackend::render_last_frame(const Screen& screen) {
  const std::size_t before = output_.size();
  try {
    renderer_.render(screen, size_, output_);
  } catch (const std::bad_alloc&) {
    output_.resize(before);
    renderer_.invalidate();
  }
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
      case terminal::Decoded::Kind::foreground:     // known only while the first frame waits for it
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
  if (tty_.terminating()) return;
  // Stopped from outside (SIGSTOP) and continued in the background: the
  // terminal is the shell's until fg.
  if (events.resumed && tty_.modes_taken() && !tty_.in_foreground()) stop_until_foreground(SIGTTOU);
  if (tty_.terminating()) return;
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
  while (tty_.modes_taken() && !terminal_gone_) {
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
