/*
 * Turns the program's arguments into one request and writes the reply to a version or help
 * request. The caller passes the result of command_line_request on to write_command_line_answer,
 * which gives the help text for anything but version, so a run request has to be sorted out before
 * that call.
 */
#include "control/command_line.hpp"

#include <cstring>
#include <string_view>

namespace control {

namespace {

// Where the program draws its screen, in the words of its edition.
#ifdef _WIN32
constexpr std::string_view screen_place = "this console window";
#else
constexpr std::string_view screen_place = "this terminal";
#endif

constexpr std::string_view version_text = "progresija " PROGRESIJA_VERSION "\n";

// The flush counts towards the result because a short text may sit in the stream's buffer, and a
// failed write then shows only here.
bool write_all(std::string_view text, std::FILE* out) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

}  // namespace

CommandLineRequest command_line_request(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    // The whole argument must match, case included: "--Help" falls through to run.
    if (std::strcmp(argument, "--version") == 0) return CommandLineRequest::version;
    if (std::strcmp(argument, "--help") == 0) return CommandLineRequest::help;
  }
  return CommandLineRequest::run;
}

bool write_command_line_answer(CommandLineRequest request, std::FILE* out) {
  if (request == CommandLineRequest::version) return write_all(version_text, out);
  // The precision bounds the read, as a string_view promises no terminating null.
  return std::fprintf(out,
                      "Usage: progresija [--help | --version]\n"
                      "Works out the sum Sn of an arithmetic or a geometric progression, step by\n"
                      "step, on an 80x25 colour text screen in %.*s; Esc leaves it.\n"
                      "\n"
                      "  --help     print this help and exit\n"
                      "  --version  print the version and exit\n"
                      "Any other argument is ignored.\n",
                      static_cast<int>(screen_place.size()), screen_place.data()) > 0 &&
         std::fflush(out) == 0;
}

}  // namespace control
