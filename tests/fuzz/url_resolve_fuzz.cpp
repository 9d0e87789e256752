// Addresses from pages and from the user: a base address and a reference
// (a link's href, a redirect's Location), or a typed address. Nothing may be
// read or written past the buffers given, and what comes out must be an
// address the browser can open again: an http or https address that splits,
// has no fragment, and resolves to itself.
// The input: the base up to the first LF, the reference after it; the first
// byte also chooses the size of the output buffer.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/browser/http/url.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

// A string in a buffer of exactly its size, so that a read past its
// terminator is seen.
struct FuzzText {
  explicit FuzzText(const std::uint8_t* data, std::size_t size) {
    text = new char[size + 1];
    std::memcpy(text, data, size);
    text[size] = 0;
  }
  ~FuzzText() { delete[] text; }
  char* text;
};

// An output buffer of `size` bytes in the middle of a poisoned area.
struct FuzzOut {
  explicit FuzzOut(std::uint16_t n) : size(n) {
    ASAN_POISON_MEMORY_REGION(area, sizeof area);
    ASAN_UNPOISON_MEMORY_REGION(area + 64, size);
  }
  ~FuzzOut() { ASAN_UNPOISON_MEMORY_REGION(area, sizeof area); }
  char* text() { return reinterpret_cast<char*>(area + 64); }
  alignas(8) std::uint8_t area[64 + URL_ADDRESS_SIZE + 64];
  std::uint16_t size;
};

bool fuzz_terminated(const char* text, std::uint16_t size) { return std::memchr(text, 0, size) != nullptr; }

// What every address that resolution gives must be.
void fuzz_check_address(const char* address, std::uint16_t size) {
  fuzz_check(fuzz_terminated(address, size));
  fuzz_check(std::strncmp(address, "http://", 7) == 0 || std::strncmp(address, "https://", 8) == 0);
  fuzz_check(std::strchr(address, '#') == nullptr);  // a fragment is never sent
  // It splits, unless its host is longer than the browser keeps (the
  // browser then says the address is too long).
  UrlParts parts;
  const std::uint8_t split = url_split(address, &parts);
  fuzz_check(split == URL_OK || split == URL_TOO_LONG);
  if (split == URL_OK) {
    fuzz_check(parts.host[0] != 0 && fuzz_terminated(parts.host, URL_HOST_SIZE));
    fuzz_check(parts.path_len == 0 || parts.path[0] == '/');
  }
  // Opened again, it is the same address: as a link of its own page, and as
  // an absolute link from anywhere.
  FuzzOut again(URL_ADDRESS_SIZE);
  fuzz_check(url_resolve(address, "", again.text(), again.size) == URL_OK);
  fuzz_check(std::strcmp(again.text(), address) == 0);
  FuzzOut absolute(URL_ADDRESS_SIZE);
  fuzz_check(url_resolve("http://elsewhere.example/a/b?c", address, absolute.text(), absolute.size) == URL_OK);
  fuzz_check(std::strcmp(absolute.text(), address) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 400) return 0;
  const std::uint8_t config = data[0];
  ++data;
  --size;
  const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data, '\n', size));
  const std::size_t base_len = lf ? static_cast<std::size_t>(lf - data) : size;
  FuzzText base(data, base_len);
  FuzzText ref(lf ? lf + 1 : data + size, lf ? size - base_len - 1 : 0);
  // Mostly the browser's own buffer size, sometimes a tight one.
  const auto out_size =
      static_cast<std::uint16_t>((config & 0x80) ? 1 + (config & 0x7F) % URL_ADDRESS_SIZE : URL_ADDRESS_SIZE);

  // The base as the browser has it: an address it opened before. Only such a
  // base is a fair one.
  FuzzOut opened(URL_ADDRESS_SIZE);
  const bool base_ok = url_from_typed(base.text, opened.text(), opened.size) == URL_OK;
  if (base_ok) fuzz_check_address(opened.text(), opened.size);

  FuzzOut out(out_size);
  const std::uint8_t result = url_resolve(base_ok ? opened.text() : "http://h/d/p", ref.text, out.text(), out.size);
  fuzz_check(result == URL_OK || result == URL_TOO_LONG || result == URL_NOT_HTTP || result == URL_BAD);
  if (result == URL_OK) fuzz_check_address(out.text(), out.size);

  UrlParts parts;
  const std::uint8_t split = url_split(ref.text, &parts);
  if (split == URL_OK) {
    fuzz_check(fuzz_terminated(parts.host, URL_HOST_SIZE));
    if (parts.path_len > 0)
      fuzz_check(parts.path >= ref.text && parts.path + parts.path_len <= ref.text + std::strlen(ref.text));
  }
  return 0;
}
