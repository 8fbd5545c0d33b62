// Linked into a copy of the release program: every heap allocation it makes
// is reported on its standard error, one line each,
//   "allocation BYTES at NANOSECONDS from ADDRESS ADDRESS ...\n",
// with the CLOCK_MONOTONIC time and the return addresses of its callers, so
// that the benchmark can tell those of start-up from those of the show.
#include <execinfo.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr int kFrames = 8;
// Frames of the report itself and of operator new.
constexpr int kOwnFrames = 2;

// Set while a report is made: anything under it that allocates is not reported.
bool reporting = false;

void Report(std::size_t bytes) {
  if (reporting) return;
  reporting = true;
  std::array<void*, kFrames + kOwnFrames> frames{};
  const int depth = backtrace(frames.data(), static_cast<int>(frames.size()));
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::array<char, 64 + 20 * kFrames> line{};
  char* out = line.data();
  char* const end = line.data() + line.size();
  const auto text = [&](const char* part) {
    while (*part != '\0' && out < end) *out++ = *part++;
  };
  const auto number = [&](std::uint64_t value, int base) {
    out = std::to_chars(out, end, value, base).ptr;
  };
  text("allocation ");
  number(bytes, 10);
  text(" at ");
  number(static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
             static_cast<std::uint64_t>(now.tv_nsec),
         10);
  text(" from");
  for (int frame = kOwnFrames; frame < depth; ++frame) {
    text(" 0x");
    number(reinterpret_cast<std::uintptr_t>(frames[static_cast<std::size_t>(frame)]), 16);
  }
  text("\n");
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, line.data(), static_cast<std::size_t>(out - line.data()));
  reporting = false;
}

}  // namespace

// The other forms of new (arrays, nothrow) come here through the library's own.
void* operator new(std::size_t bytes) {
  Report(bytes);
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
