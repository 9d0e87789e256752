#include "net/addr.h"

namespace {

constexpr std::uint8_t NET_ADDR_PARTS = 4;
constexpr std::uint8_t NET_ADDR_PART_CHARS = 4;  // three digits and the terminator

}  // namespace

std::uint8_t net_parse_addr(const char* text, std::uint8_t* addr) {
  for (std::uint8_t part = 0; part < NET_ADDR_PARTS; ++part) {
    std::uint8_t value = 0;
    for (std::uint8_t count = 1;; ++count, ++text) {
      if (count > NET_ADDR_PART_CHARS) return 0;
      const char c = *text;
      if (c == '.' || c == '\0') {
        // Text that ends early is not an address, and nothing past its end is read.
        if (c == '\0' && part + 1 < NET_ADDR_PARTS) return 0;
        addr[part] = value;
        ++text;
        break;
      }
      if (c < '0' || c > '9') return 0;
      value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
    }
  }
  return 1;
}
