// What the compiler calls on its own in a freestanding program: block moves
// and fills (struct copies, zeroed arrays), comparison, and the hooks of
// static objects and pure virtual calls. The string instructions keep the
// compiler from turning these loops back into calls to themselves.
#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
  void* d = to;
  asm volatile("cld; rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, std::size_t count) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d <= s || d >= s + count) return memcpy(to, from, count);
  // Overlapping, the destination above: backwards.
  d += count - 1;
  s += count - 1;
  asm volatile("std; rep movsb; cld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  void* d = to;
  asm volatile("cld; rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length]) ++length;
  return length;
}

// Static objects are never destroyed: the machine runs until it is switched off.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

void __cxa_pure_virtual() {
  for (;;) asm volatile("cli; hlt");
}

}  // extern "C"
