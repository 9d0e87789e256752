/*
 * Reads a dotted-quad address in one forward pass, storing each number as soon as it has proved
 * valid.
 */
#include "net/addr.h"

namespace {

constexpr std::uint8_t NET_ADDR_PARTS = 4;
constexpr std::uint8_t NET_ADDR_PART_DIGITS = 3;
constexpr std::uint16_t NET_ADDR_PART_MAX = 255;

}  // namespace

std::uint8_t net_parse_addr(const char* text, std::uint8_t* addr) {
  for (std::uint8_t part = 0; part < NET_ADDR_PARTS; ++part) {
    if (part > 0) {
      if (*text != '.') return 0;
      ++text;
    }
    std::uint16_t value = 0;
    std::uint8_t digits = 0;
    while (*text >= '0' && *text <= '9') {
      // Stopping at a fourth digit keeps value at 999 or less, so 16 bits cannot overflow; 0001 is
      // refused, 010 is ten.
      if (++digits > NET_ADDR_PART_DIGITS) return 0;
      value = static_cast<std::uint16_t>(value * 10 + (*text - '0'));
      ++text;
    }
    // An empty number or one above 255 is no address: nothing wraps.
    if (digits == 0 || value > NET_ADDR_PART_MAX) return 0;
    addr[part] = static_cast<std::uint8_t>(value);
  }
  while (*text == ' ') ++text;
  return *text == '\0' ? 1 : 0;
}
