/*
 * Forks a program onto the slave side of a pseudo-terminal and plays the terminal on the master
 * side. The child is set up in a fixed order: session and descriptors, then environment, then
 * signals, and last the program, either directly or below a small session leader. In the parent,
 * output is taken in through read_some, which keeps it or hands it on and also answers the
 * start-up query, so a program gets that answer only while the caller reads. The waits are loops
 * over short polls against a deadline.
 */
#include "tests/support/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testing_pty {

namespace {

constexpr std::string_view plain_answer = "\x1b[?62;22c";
// The keyboard protocol's reply stands before the attributes, in the order the queries are sent; a
// program that gets the attributes alone can tell that the protocol is missing.
constexpr std::string_view kitty_answer = "\x1b[?0u\x1b[?62;22c";

// How long `type` waits for the terminal at a time before it looks whether
// the program ended.
constexpr int typing_poll_ms = 100;
// How long `wait_for_end` sleeps when there was nothing to read: short, so
// the end is timed to a fraction of a millisecond.
constexpr useconds_t end_poll_us = 200;

// One read from `fd`, waiting up to `wait_ms` for something to come;
// appends it to `into` and tells how many bytes came.
std::size_t read_once(int fd, int wait_ms, std::string& into) {
  pollfd ready{fd, POLLIN, 0};
  // A hangup or an error without POLLIN counts as nothing read, so callers see 0 for a timeout, an
  // end and a failure alike.
  if (poll(&ready, 1, wait_ms) <= 0 || !(ready.revents & POLLIN)) return 0;
  char chunk[65536];
  const ssize_t count = read(fd, chunk, sizeof chunk);
  if (count <= 0) return 0;
  into.append(chunk, static_cast<std::size_t>(count));
  return static_cast<std::size_t>(count);
}

// The wait starts afresh after each piece, so `wait_ms` bounds the silence and not the whole time;
// with 0 it takes just what is there already.
std::string drain(int fd, int wait_ms) {
  std::string bytes;
  while (read_once(fd, wait_ms, bytes) > 0) {
  }
  return bytes;
}

// What is left of a wait, in whole milliseconds rounded up.
Millis whole_ms(Clock::duration time) { return std::max(std::chrono::ceil<Millis>(time), Millis{0}); }

winsize window_size(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  return size;
}

void set_close_on_exec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// Leaves by _exit, so the exit handlers copied from the parent by fork do not run a second time
// here.
[[noreturn]] void fail_in_child(const char* what) {
  std::fprintf(stderr, "pty harness: %s: %s\n", what, std::strerror(errno));
  _exit(127);
}

// In the child: the terminal becomes the controlling terminal of a new
// session and the standard descriptors, the output on `output` and, if
// asked, the errors too.
void lead_session_on(int terminal, int output, bool errors_too) {
  // The order matters: only a session leader without a controlling terminal can take one, and
  // setsid makes the child just that.
  if (setsid() < 0) fail_in_child("setsid");
  if (ioctl(terminal, TIOCSCTTY, 0) != 0) fail_in_child("controlling terminal");
  // The copies made by dup2 do not inherit close-on-exec, so they outlive an exec while the
  // originals close.
  dup2(terminal, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  if (errors_too) dup2(output, STDERR_FILENO);
}

// In the child: the harness's own descriptors of a terminal, now that the
// standard ones are copies.
void close_in_child(const Pty& pty) {
  // A terminal end may itself have got a number from 0 to 2 if those were free; closing it would
  // take away a standard descriptor. Closing by hand is needed for a function body, which never
  // execs.
  for (int fd : {pty.master(), pty.slave()})
    if (fd > STDERR_FILENO) close(fd);
}

// Runs in the child after fork, so this process's own environment stays as it was; the 1 replaces
// a variable already set.
void set_environment(const std::vector<std::pair<std::string, std::string>>& variables) {
  for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
}

// No core files from the fatal signals the program is sent.
void no_core_files() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

[[noreturn]] void run_program(const std::function<int()>& run, const std::vector<int>& ignored) {
  // The dispositions a parent such as nohup leaves: they survive exec.
  for (int number : ignored) signal(number, SIG_IGN);
  no_core_files();
  // The mask of blocked signals passes through fork and exec, so it is emptied here; otherwise a
  // signal blocked in the caller would stay pending in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Unlike _exit this flushes stdio and runs exit handlers, so what the body printed reaches the
  // terminal.
  std::exit(run());
}

// The pointers borrow from `command`, which must live until execv. No PATH search is made, and
// execv returns only when it failed.
[[noreturn]] void exec(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  fail_in_child("exec");
}

// The shell-like session leader: the program in a foreground process group
// of its own, its status passed on as this process's own.
[[noreturn]] void run_program_as_job(int report_pid, const std::function<int()>& run, const std::vector<int>& ignored) {
  const pid_t job = fork();
  if (job < 0) fail_in_child("fork");
  if (job == 0) {
    // Both sides call setpgid, here and in the leader, so the group exists whichever of the two
    // runs first after the fork.
    setpgid(0, 0);
    close(report_pid);
    run_program(run, ignored);
  }
  setpgid(job, job);
  // Ignored only after the fork, so the job does not inherit it. Without it, tcsetpgrp called from
  // a background group would stop the leader.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, job);
  // Written once the job has been put in the foreground; start() blocks on this pid, so its caller
  // does not go on before that.
  [[maybe_unused]] const ssize_t reported = write(report_pid, &job, sizeof job);
  close(report_pid);
  int status = 0;
  // Without WUNTRACED a stopped job does not end this wait; only its exit or death does.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // The leader dies of the same signal, so the harness, which waits for the leader, sees the
    // job's own ending: a job killed by SIGTERM gives killed_by(SIGTERM).
    signal(WTERMSIG(status), SIG_DFL);
    no_core_files();
    raise(WTERMSIG(status));
  }
  _exit(WEXITSTATUS(status));
}

Ending ending_of(int status) {
  if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
  return exited_with(WEXITSTATUS(status));
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

// Compares field by field, leaving out the line discipline and the separate speed fields.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

Pty::Pty(Size size) {
  winsize window = window_size(size.columns, size.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &window) != 0) throw std::runtime_error("openpty");
  // An exec'd program thus keeps only its standard descriptors and not the master, which would let
  // it read its own output.
  set_close_on_exec(master_);
  set_close_on_exec(slave_);
}

Pty::~Pty() {
  close_master();
  close(slave_);
}

// May be called more than once: -1 marks the end as closed, so the destructor cannot close a
// number that has since been reused.
void Pty::close_master() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void Pty::resize(int columns, int rows) const {
  const winsize size = window_size(columns, rows);
  // Setting a new size also makes the kernel send SIGWINCH to the terminal's foreground process
  // group.
  ioctl(master_, TIOCSWINSZ, &size);
}

void Pty::make_raw() const {
  termios raw = modes();
  cfmakeraw(&raw);
  tcsetattr(slave_, TCSANOW, &raw);
}

bool Pty::type(std::string_view bytes) const {
  return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string Pty::output(Millis quiet) const { return drain(master_, static_cast<int>(quiet.count())); }

// Consumes what it returns. While the slave side is in canonical mode only finished lines count as
// readable.
std::string Pty::unread_input() const { return drain(slave_, 0); }

termios Pty::modes() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

std::string_view startup_answer(Answering terminal) {
  switch (terminal) {
    case Answering::plain: return plain_answer;
    case Answering::kitty: return kitty_answer;
    case Answering::nothing: break;
  }
  return {};
}

Ending exited_with(int status) { return {true, status}; }
Ending killed_by(int signal) { return {false, signal}; }

// For example "exit status 3" for {true, 3} and "signal Killed" for {false, SIGKILL}.
std::string describe(const Ending& ending) {
  return ending.exited ? "exit status " + std::to_string(ending.status)
                       : std::string("signal ") + strsignal(ending.status);
}

// The command becomes a body like any other, so ignored signals and the emptied mask are in place
// before the exec.
ProgramOnPty::ProgramOnPty(std::vector<std::string> command, Options options)
    : ProgramOnPty([command = std::move(command)]() -> int { exec(command); }, std::move(options)) {}

// terminal_ is built from options_.size, which relies on options_ being declared before it.
ProgramOnPty::ProgramOnPty(std::function<int()> body, Options options)
    : options_(std::move(options)), run_(std::move(body)), terminal_(options_.size) {
  if (options_.separate_output) separate_output_.emplace(options_.size);
  // Before start(), so that modes_at_start() already shows the raw modes.
  if (options_.raw) terminal_.make_raw();
  start();
}

ProgramOnPty::~ProgramOnPty() {
  // Asking ended() first keeps the signals from going to a process id that was reaped and perhaps
  // given to another process.
  if (!ended()) {
    kill(program_, SIGKILL);
    // Under job control this is the leader; otherwise it is the same process again, which still
    // holds its id until the waitpid below.
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
}

void ProgramOnPty::start() {
  // Taken before the fork, while the program cannot have changed them yet.
  modes_at_start_ = modes();
  output_modes_at_start_ = output_modes();
  ending_.reset();
  output_.clear();
  query_start_.clear();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    close(report[0]);
    const Pty& output = output_pty();
    lead_session_on(terminal_.slave(), output.slave(), options_.errors_on_terminal);
    close_in_child(terminal_);
    if (separate_output_) close_in_child(*separate_output_);
    set_environment(options_.environment);
    if (options_.job_control) run_program_as_job(report[1], run_, options_.ignored_signals);
    close(report[1]);
    run_program(run_, options_.ignored_signals);
  }
  started_ = Clock::now();
  // With the parent's write end closed, a leader that dies before reporting gives end of file
  // below instead of a read that blocks forever.
  close(report[1]);
  program_ = child_;
  const bool reported =
      !options_.job_control || read(report[0], &program_, sizeof program_) == static_cast<ssize_t>(sizeof program_);
  close(report[0]);
  if (!reported) throw std::runtime_error("no program started");
}

void ProgramOnPty::start_again() {
  if (!ended()) throw std::logic_error("the program still runs");
  start();
}

const Pty& ProgramOnPty::output_pty() const { return separate_output_ ? *separate_output_ : terminal_; }

int ProgramOnPty::output_end() const { return output_pty().master(); }

int ProgramOnPty::output_terminal() const { return output_pty().slave(); }

std::size_t ProgramOnPty::read_some(Millis wait) {
  std::string bytes;
  const std::size_t count = read_once(output_end(), static_cast<int>(wait.count()), bytes);
  if (count > 0) take_output(bytes);
  return count;
}

void ProgramOnPty::take_output(std::string_view bytes) {
  // With a callback output_ stays empty, so wait_for_output() cannot find any text.
  if (options_.on_output)
    options_.on_output(bytes);
  else
    output_.append(bytes);
  answer_queries(bytes);
}

// The query may come split over two reads: the last bytes of one read are
// kept to be looked at with the next.
void ProgramOnPty::answer_queries(std::string_view bytes) {
  if (options_.answering == Answering::nothing) return;
  query_start_.append(bytes);
  if (query_start_.find(device_attributes_query) != std::string::npos)
    type_without_reading(startup_answer(options_.answering));
  // The query has 3 bytes, so 2 are kept: a read ending in ESC [ is completed by a c in the next.
  // After a match the kept "[c" cannot match again, so a query is answered once.
  const std::size_t kept = device_attributes_query.size() - 1;
  if (query_start_.size() > kept) query_start_.erase(0, query_start_.size() - kept);
}

void ProgramOnPty::read_until_quiet(Millis quiet) {
  while (read_some(quiet) > 0) {
  }
}

bool ProgramOnPty::wait_for_output(std::string_view text, std::size_t from, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  // Searches before looking at the clock, so text already there is found even with no time left,
  // and from `from` each time, so text split over reads is found too.
  while (output_.find(text, from) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    read_some(Millis{10});
  }
  return true;
}

std::size_t ProgramOnPty::drain_for(Millis duration) {
  std::size_t total = 0;
  const auto end = Clock::now() + duration;
  do {
    // Rounding up keeps a rest of 0.3 ms from becoming a busy poll of 0 ms; the floor of 0 matters
    // because poll takes a negative time as no limit.
    total += read_some(whole_ms(end - Clock::now()));
  } while (Clock::now() < end);
  return total;
}

ProgramOnPty::Burst ProgramOnPty::await_burst(Millis quiet, Millis limit) {
  Burst burst;
  const auto give_up = Clock::now() + limit;
  for (;;) {
    const auto now = Clock::now();
    // `limit` bounds only the wait for the first byte. Later the wait is what remains of `quiet`:
    // with 50 ms and the last byte 10 ms ago, 40 ms. A burst with 0 bytes means nothing came.
    const auto wait = burst.bytes == 0 ? give_up - now : quiet - (now - burst.last);
    if (wait <= wait.zero()) break;
    const std::size_t count = read_some(whole_ms(wait));
    if (count == 0) continue;
    const auto arrived = Clock::now();
    if (burst.bytes == 0) burst.first = arrived;
    burst.last = arrived;
    burst.bytes += count;
  }
  return burst;
}

bool ProgramOnPty::type(std::string_view bytes, Millis patience) {
  auto idle_since = Clock::now();
  while (!bytes.empty()) {
    pollfd ready[2] = {{terminal_.master(), POLLOUT, 0}, {output_end(), POLLIN, 0}};
    if (poll(ready, 2, typing_poll_ms) <= 0) {
      // Reached only when neither side could move, so a slow program that still reads or writes
      // does not use up the patience.
      if (ended() || Clock::now() - idle_since > patience) return false;
      continue;
    }
    idle_since = Clock::now();
    if (ready[1].revents & POLLIN) read_some(Millis{0});
    if (ready[0].revents & POLLOUT) {
      // Typed in pieces of at most 4096 bytes, with a look at the output between them.
      const ssize_t written = write(terminal_.master(), bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
      if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return true;
}

bool ProgramOnPty::type_without_reading(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(terminal_.master(), bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void ProgramOnPty::resize(int columns, int rows) {
  terminal_.resize(columns, rows);
  // The second terminal is nobody's controlling terminal, so SIGWINCH comes from the first one.
  if (separate_output_) separate_output_->resize(columns, rows);
}

termios ProgramOnPty::modes() const { return terminal_.modes(); }

termios ProgramOnPty::output_modes() const { return output_pty().modes(); }

std::optional<Ending> ProgramOnPty::ended() {
  int status = 0;
  // A child can be reaped only once, so its ending is kept and later calls return it without
  // waiting again.
  if (!ending_ && waitpid(child_, &status, WNOHANG) == child_) ending_ = ending_of(status);
  return ending_;
}

std::optional<Ending> ProgramOnPty::wait_for_end(Millis timeout, bool reading) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Returns as soon as the end is seen; output still in the terminal then has to be read by the
    // caller.
    if (ended()) return ending_;
    if (Clock::now() > deadline) return std::nullopt;
    // Reading keeps a program that writes while it ends from blocking.
    if (!reading || read_some(Millis{0}) == 0) usleep(end_poll_us);
  }
}

std::string ProgramOnPty::stat_line() const { return file_text("/proc/" + std::to_string(program_) + "/stat"); }

char ProgramOnPty::state() const {
  const std::string text = stat_line();
  // The name stands in parentheses and may contain spaces or a ')' itself, so the last one is
  // taken; the state letter follows after one space. A process that is gone gives '?'.
  const std::size_t end_of_name = text.rfind(')');
  return end_of_name == std::string::npos || end_of_name + 2 >= text.size() ? '?' : text[end_of_name + 2];
}

std::string ProgramOnPty::where() const {
  std::string state = stat_line();
  std::string waits = file_text("/proc/" + std::to_string(program_) + "/wchan");
  // erase throws for a position past the end, so a text without a newline is cut at its size,
  // which changes nothing.
  state.erase(std::min(state.find('\n'), state.size()));
  waits.erase(std::min(waits.find('\n'), waits.size()));
  return state + " waiting in " + waits;
}

long ProgramOnPty::status_field_kb(const char* name) const {
  std::istringstream status(file_text("/proc/" + std::to_string(program_) + "/status"));
  std::string line;
  const std::string prefix = std::string(name) + ":";
  // The prefix must start the line. atol skips the blanks and stops at the unit: "VmRSS:  1234 kB"
  // gives 1234. A missing field gives -1.
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

long ProgramOnPty::resident_kb() const { return status_field_kb("VmRSS"); }
long ProgramOnPty::peak_resident_kb() const { return status_field_kb("VmHWM"); }

long ProgramOnPty::cpu_ticks() const {
  const std::string text = stat_line();
  const std::size_t end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return 0;
  // After the name: field 3 (state) onwards; utime and stime are 14 and 15.
  std::istringstream fields(text.substr(end_of_name + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) utime = std::stol(field);
    if (k == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// At 100 ticks a second, 25 ticks are 250 ms.
double ticks_to_ms(long ticks) { return 1000.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)); }

}  // namespace testing_pty
