#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Checks for the fuzz targets. Unlike assert they stay on in Release
// builds, so the corpus replay in CI checks as much as the fuzzer does.
namespace fuzz {

[[noreturn]] inline void fail(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::fputs("fuzz check failed: ", stderr);
  std::vfprintf(stderr, format, arguments);
  std::fputc('\n', stderr);
  va_end(arguments);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) fail("%s", what);
}

}  // namespace fuzz
