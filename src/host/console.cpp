#include "host/console.h"

#include <cstdio>

#include "host/cp437.h"

namespace {
bool host_console_closed;
}

void host_console_write(const std::uint8_t* bytes, std::uint16_t count) {
  if (host_console_closed) return;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    // Line ends and tabs as they are; anything else outside printable ASCII as
    // its look-alike, so that no stray byte reaches the terminal.
    const bool plain = byte == '\r' || byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F);
    std::putchar(plain ? byte : host_cp437_fallback(byte).ascii);
  }
  std::fflush(stdout);
}

void host_console_close() { host_console_closed = true; }
