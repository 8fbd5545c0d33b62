// The C++ library's failure paths, for the POSIX and Windows program: each
// aborts at once. The program throws and catches nothing, and its few heap
// allocations come at start-up; the library's own versions of these throw,
// and a static file that links them carries the library's exception support,
// the unwinder and the demangler its terminate handler names an exception
// with.
#include <cstdlib>
#include <exception>
#include <new>

// Every function of the library's object that holds them (functexcept.o), so
// that it is never linked beside these, whichever the headers come to call.
namespace std {
void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
}  // namespace std

// The library's handler, in place of the one that prints the exception's
// demangled type.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}

// The library's array forms of new and delete come here.
void* operator new(std::size_t bytes) {
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) std::abort();
  return memory;
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
