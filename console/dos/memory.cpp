// The four memory functions a freestanding C++ compiler may call, over the
// 386's string instructions. Every pointer is an offset in the one segment.
#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
  void* to = destination;
  asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
  if (destination <= source) return memcpy(destination, source, count);
  // Overlapping with the source below: copy from the last byte down.
  auto* to = static_cast<char*>(destination) + count - 1;
  auto* from = static_cast<const char*>(source) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return destination;
}

void* memset(void* destination, int value, std::size_t count) {
  void* to = destination;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
