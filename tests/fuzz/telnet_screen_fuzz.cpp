// The peer's text, after the telnet commands are out, through the telnet
// client's terminal filter into its text area, in pieces of any size. Every
// cell stays empty or a glyph (no control byte is ever written), and the text
// area is the same as when the same bytes come in one piece: a sequence split
// anywhere is read the same.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/telnet/telnet_parts.h"

namespace {

void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}

void fuzz_fresh() {
  telnet_print_reset();
  telnet_screen_reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte seeds the cuts; the rest is what the peer sent.
  std::uint8_t cuts = data[0];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;

  fuzz_fresh();
  std::size_t at = 0;
  while (at < length) {
    cuts = static_cast<std::uint8_t>(cuts * 37 + 11);  // pieces of 1 to 16 bytes
    std::size_t n = 1 + (cuts >> 4);
    if (n > length - at) n = length - at;
    telnet_screen_bytes(text + at, static_cast<std::uint16_t>(n));
    at += n;
  }
  telnet_screen_finish();
  static char pieces[TELNET_TEXT_SIZE];
  std::memcpy(pieces, telnet_text, TELNET_TEXT_SIZE);
  for (const char c : pieces) {
    const auto b = static_cast<std::uint8_t>(c);
    fuzz_check(b == 0 || (b >= 0x20 && b != 0x7F));
  }

  fuzz_fresh();
  for (std::size_t i = 0; i < length; i += 0xFFFF) {
    const std::size_t n = length - i < 0xFFFF ? length - i : 0xFFFF;
    telnet_screen_bytes(text + i, static_cast<std::uint16_t>(n));
  }
  telnet_screen_finish();
  fuzz_check(std::memcmp(pieces, telnet_text, TELNET_TEXT_SIZE) == 0);
  return 0;
}
