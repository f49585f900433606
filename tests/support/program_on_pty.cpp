/*
 * Runs the real program behind a pseudo-terminal and lets a test type to it, collect its output
 * and watch how it ends. The constructor opens the terminals, records their modes and forks; the
 * child takes a terminal as its session's own and then execs the program, directly or through a
 * job-control parent. Reading appends to one growing output string, which the waiting methods
 * search, so text split between reads is still found. The ending is stored once the child is
 * reaped, and both later waits and the destructor rely on it.
 */
#include "tests/support/program_on_pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_pty {

namespace {

// What a terminal without the kitty protocol answers to the start-up
// queries, and one with it.
constexpr std::string_view plain_answer = "\x1b[?62;22c";
constexpr std::string_view kitty_answer = "\x1b[?0u\x1b[?62;22c";
constexpr std::string_view device_attributes_query = "\x1b[c";
constexpr std::string_view menu_title = "Izvelieties formulu!";

// Without this the program would inherit the master side too, and the terminal would not hang up
// when the test closes its own copy.
void set_close_on_exec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// Uses _exit so that the forked copy neither flushes the test's buffered output a second time nor
// runs its exit handlers. The test sees such a failure as exit status 127.
[[noreturn]] void fail_in_child(const char* what) {
  std::fprintf(stderr, "program_on_pty: %s: %s\n", what, std::strerror(errno));
  _exit(127);
}

// In the child: the terminal named `name` becomes the controlling terminal
// of a new session and the standard descriptors.
void lead_session_on(const char* name, const char* output_name) {
  // TIOCSCTTY works only for a session leader that has no controlling terminal yet, so setsid must
  // come first.
  if (setsid() < 0) fail_in_child("setsid");
  const int terminal = open(name, O_RDWR);
  if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) fail_in_child("controlling terminal");
  const int output = output_name ? open(output_name, O_RDWR | O_NOCTTY) : terminal;
  if (output < 0) fail_in_child("output terminal");
  // Standard error stays the test's own, so diagnostics written there do not mix into the
  // collected output.
  dup2(terminal, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  if (terminal > STDERR_FILENO) close(terminal);
  if (output > STDERR_FILENO && output != terminal) close(output);
}

// The dispositions a parent such as nohup leaves: they survive exec.
void ignore_signals(const std::vector<int>& numbers) {
  for (int number : numbers) signal(number, SIG_IGN);
}

[[noreturn]] void run_program(const std::vector<int>& ignored) {
  ignore_signals(ignored);
  // No core files from the fatal signals the tests send.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // The signal mask survives exec: a signal blocked in the test would otherwise stay pending in
  // the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // AddressSanitizer keeps freed memory back on purpose; the memory tests
  // measure what the program keeps.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // Appended last because a later setting overrides an earlier one of the same name.
  asan += ":quarantine_size_mb=1";
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
  execl(PROGRESIJA_PROGRAM, PROGRESIJA_PROGRAM, static_cast<char*>(nullptr));
  fail_in_child("exec");
}

// The shell-like session leader: the program in a foreground process group
// of its own, its status passed on as this process's own.
[[noreturn]] void run_program_as_job(int report_pid, const std::vector<int>& ignored) {
  const pid_t job = fork();
  if (job < 0) fail_in_child("fork");
  if (job == 0) {
    // Parent and child both set the group, since either may run first: the child must be in it
    // before exec, and the group must exist before tcsetpgrp names it.
    setpgid(0, 0);
    close(report_pid);
    run_program(ignored);
  }
  setpgid(job, job);
  // Comes after the fork, so the program does not inherit the ignored signal.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, job);
  // Sent only once the job is in the foreground; the constructor blocks on this pid, so it returns
  // with the job already there.
  [[maybe_unused]] const ssize_t reported = write(report_pid, &job, sizeof job);
  close(report_pid);
  int status = 0;
  // Without WUNTRACED a stopped job does not end this wait, so the leader stays while the test
  // stops and continues the program.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // Dies of the same signal, so the test's waitpid reports it: a program ended by SIGTERM gives
    // killed_by(SIGTERM), not an exit status. The default action is restored first in case an
    // ignore was inherited.
    signal(WTERMSIG(status), SIG_DFL);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    raise(WTERMSIG(status));
  }
  _exit(WEXITSTATUS(status));
}

Ending ending_of(int status) {
  if (WIFSIGNALED(status)) return killed_by(WTERMSIG(status));
  return exited_with(WEXITSTATUS(status));
}

}  // namespace

Ending exited_with(int status) { return {true, status}; }
Ending killed_by(int signal) { return {false, signal}; }

std::string describe(const Ending& ending) {
  return ending.exited ? "exit status " + std::to_string(ending.status)
                       : std::string("signal ") + strsignal(ending.status);
}

// The slave sides stay open here as well, so the modes can still be read after the program has
// ended.
ProgramOnPty::ProgramOnPty(Options options) : kitty_(options.kitty) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  char name[128];
  if (openpty(&master_, &slave_, name, nullptr, &size) != 0) throw std::runtime_error("openpty");
  set_close_on_exec(master_);
  set_close_on_exec(slave_);
  char output_name[128] = "";
  if (options.separate_output) {
    if (openpty(&separate_output_master_, &separate_output_slave_, output_name, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    set_close_on_exec(separate_output_master_);
    set_close_on_exec(separate_output_slave_);
  }
  modes_at_start_ = modes();
  output_modes_at_start_ = output_modes();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    close(report[0]);
    lead_session_on(name, options.separate_output ? output_name : nullptr);
    if (options.job_control) run_program_as_job(report[1], options.ignored_signals);
    run_program(options.ignored_signals);
  }
  // With this copy closed, a leader that dies before reporting gives end of file, and the read
  // below throws instead of hanging.
  close(report[1]);
  program_ = child_;
  if (options.job_control && read(report[0], &program_, sizeof program_) != sizeof program_)
    throw std::runtime_error("no program started");
  close(report[0]);
}

// Once an ending is stored the child has been reaped and its pid may belong to another process, so
// nothing is signalled then. With job control both processes are killed, as the leader's death
// alone need not end the program.
ProgramOnPty::~ProgramOnPty() {
  if (!ending_) {
    kill(program_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (int fd : {master_, slave_, separate_output_master_, separate_output_slave_})
    if (fd >= 0) close(fd);
}

// Takes at most one chunk. False means nothing came in time, or that the poll or the read failed.
bool ProgramOnPty::read_available(int timeout_ms) {
  const int from = separate_output_master_ >= 0 ? separate_output_master_ : master_;
  pollfd ready{from, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0 || !(ready.revents & POLLIN)) return false;
  char chunk[65536];
  const ssize_t count = read(from, chunk, sizeof chunk);
  if (count <= 0) return false;
  output_.append(chunk, static_cast<std::size_t>(count));
  return true;
}

// The wait starts anew after each chunk, so a program that keeps writing at shorter intervals
// holds this loop.
void ProgramOnPty::read_until_quiet(Millis quiet) {
  while (read_available(static_cast<int>(quiet.count()))) {
  }
}

bool ProgramOnPty::wait_for_output(std::string_view text, std::size_t from, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    read_available(10);
  }
  return true;
}

// Both waits search from the start of the output, so this is for one use after start-up: a second
// call would match the old query and type the answer again.
bool ProgramOnPty::wait_for_menu() {
  if (!wait_for_output(device_attributes_query)) return false;
  type(kitty_ ? kitty_answer : plain_answer);
  return wait_for_output(menu_title);
}

void ProgramOnPty::type(std::string_view bytes) {
  const int output = separate_output_master_ >= 0 ? separate_output_master_ : master_;
  while (!bytes.empty()) {
    pollfd ready[2] = {{master_, POLLOUT, 0}, {output, POLLIN, 0}};
    // The five seconds limit each wait for progress, not the whole text.
    if (poll(ready, 2, 5000) <= 0) throw std::runtime_error("the program takes no input");
    if (ready[1].revents & POLLIN) read_available(0);
    if (ready[0].revents & POLLOUT) {
      const ssize_t written = write(master_, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
      if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
}

void ProgramOnPty::type_without_reading(std::string_view bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("typing failed");
}

void ProgramOnPty::resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
  if (separate_output_master_ >= 0) ioctl(separate_output_master_, TIOCSWINSZ, &size);
}

termios ProgramOnPty::modes() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

termios ProgramOnPty::output_modes() const {
  termios now{};
  tcgetattr(output_terminal(), &now);
  return now;
}

// Returns as soon as the child is reaped, so the last output may still be unread in the terminal.
// With job control the child is the leader, which passes on the program's ending.
std::optional<Ending> ProgramOnPty::wait_for_end(Millis timeout, bool reading) {
  if (ending_) return ending_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      ending_ = ending_of(status);
      return ending_;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    // Reading keeps a program that writes while it ends from blocking.
    if (reading)
      read_available(1);
    else
      usleep(1000);
  }
}

char ProgramOnPty::state() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold spaces or parentheses, so the last one counts: in
  // "1234 (a b) S 1" it is at 9 and the state letter at 11.
  const std::size_t end_of_name = text.rfind(')');
  return end_of_name == std::string::npos || end_of_name + 2 >= text.size() ? '?' : text[end_of_name + 2];
}

// For "VmRSS:   5120 kB" atol skips the blanks and stops after the number, giving 5120. The result
// is -1 when the field is absent, as for a process that has already ended.
long ProgramOnPty::status_field_kb(const char* name) const {
  std::ifstream status("/proc/" + std::to_string(program_) + "/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

long ProgramOnPty::resident_kb() const { return status_field_kb("VmRSS"); }
long ProgramOnPty::peak_resident_kb() const { return status_field_kb("VmHWM"); }

}  // namespace testing_pty
