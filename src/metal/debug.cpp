#include "metal/cpu.h"
#include "metal/machine.h"

namespace {
constexpr std::uint16_t METAL_DEBUG_PORT = 0xE9;
}

void metal_debug_write(const char* text) {
  while (*text) metal_outb(METAL_DEBUG_PORT, static_cast<std::uint8_t>(*text++));
}

void metal_debug_hex(std::uint32_t value) {
  char text[11] = "0x";
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t digit = (value >> (28 - 4 * i)) & 0xF;
    text[2 + i] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
  }
  text[10] = 0;
  metal_debug_write(text);
}
