// Runs a fuzz target over saved inputs without libFuzzer, so CI can replay
// the corpus with an ordinary compiler. Each argument is a file or a
// directory of files; every file is passed to LLVMFuzzerTestOneInput once.
// A check that fails aborts; running no input at all is an error too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> input_files(const std::filesystem::path& argument) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(argument)) {
    for (const auto& entry : std::filesystem::directory_iterator(argument)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
  } else if (std::filesystem::is_regular_file(argument)) {
    files.push_back(argument);
  }
  return files;
}

std::vector<std::uint8_t> contents_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t runs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::filesystem::path> files = input_files(argv[i]);
    if (files.empty()) {
      std::fprintf(stderr, "no inputs in %s\n", argv[i]);
      return 1;
    }
    for (const std::filesystem::path& file : files) {
      const std::vector<std::uint8_t> data = contents_of(file);
      // The fuzzer never passes a null pointer; keep it so for empty files.
      static const std::uint8_t empty = 0;
      LLVMFuzzerTestOneInput(data.empty() ? &empty : data.data(), data.size());
      ++runs;
    }
  }
  if (runs == 0) {
    std::fprintf(stderr, "usage: %s corpus-directory-or-file...\n", argv[0]);
    return 1;
  }
  std::printf("replayed %zu inputs\n", runs);
  return 0;
}
