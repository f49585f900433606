// Loaded into the program with LD_PRELOAD: makes allocations fail, so the
// tests can see how the program ends when memory runs out at any point.
//
// PROGRESIJA_FAIL_ALLOCATION=N fails the Nth allocation counted from the
// start of main (1 is the first), and with PROGRESIJA_FAIL_FROM=1 every
// one after it too, as when memory is gone for good. A failed allocation
// returns a null pointer with errno ENOMEM, as malloc does; operator new
// then throws std::bad_alloc. PROGRESIJA_COUNT_ALLOCATIONS=PATH writes to
// PATH, as the process exits, the highest number an allocation had from
// main on, in this process or in a child it forked (whose allocations go on
// from the count at the fork, and fail as the Nth of the parent would).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<unsigned long> made{0};
// Shared with forked children, so the highest number any of them reached
// is known where the count is written.
std::atomic<unsigned long>* highest = nullptr;
unsigned long fail_at = 0;  // 0: none fails
bool fail_from = false;
const char* count_path = nullptr;

// Where a debugger can stop to see who asked for the failed allocation.
[[gnu::noinline]] void failing_here() { asm volatile(""); }

// Whether this allocation is to fail; counts it once main has started.
bool fails() {
  if (!counting.load(std::memory_order_relaxed)) return false;
  const unsigned long number = made.fetch_add(1) + 1;
  unsigned long seen = highest->load();
  while (seen < number && !highest->compare_exchange_weak(seen, number)) {
  }
  const bool failing = fail_at != 0 && (number == fail_at || (fail_from && number > fail_at));
  if (failing) {
    errno = ENOMEM;
    failing_here();
  }
  return failing;
}

void write_count() {
  if (count_path == nullptr) return;
  const int fd = open(count_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lu\n", highest->load());
  [[maybe_unused]] const ssize_t written = write(fd, text, static_cast<std::size_t>(length));
  close(fd);
}

unsigned long number_from(const char* text) { return text == nullptr ? 0 : std::strtoul(text, nullptr, 10); }

using Main = int (*)(int, char**, char**);
Main real_main = nullptr;

int counted_main(int argc, char** argv, char** envp) {
  fail_at = number_from(std::getenv("PROGRESIJA_FAIL_ALLOCATION"));
  fail_from = number_from(std::getenv("PROGRESIJA_FAIL_FROM")) != 0;
  count_path = std::getenv("PROGRESIJA_COUNT_ALLOCATIONS");
  // Written however the program ends, by exit or by a signal's death
  // (where it is not: the table says so).
  std::atexit(write_count);
  void* const shared = mmap(nullptr, sizeof *highest, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return real_main(argc, argv, envp);
  highest = new (shared) std::atomic<unsigned long>(0);
  counting.store(true);
  const int status = real_main(argc, argv, envp);
  counting.store(false);
  return status;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return fails() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return fails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, std::size_t size) { return fails() ? nullptr : __libc_realloc(block, size); }
void* memalign(std::size_t alignment, std::size_t size) { return fails() ? nullptr : __libc_memalign(alignment, size); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  void* const got = memalign(alignment, size);
  if (got == nullptr) return ENOMEM;
  *block = got;
  return 0;
}

// Counting starts where the program's own main does, so what the C and C++
// run-times allocate before it is left alone.
using StartMain = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtld_fini)(),
                      void* stack_end) {
  const auto real = reinterpret_cast<StartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main;
  return real(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}
}
