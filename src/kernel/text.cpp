#include "kernel/text.h"

namespace {
constexpr std::uint32_t TEXT_PORT_MAX = 65535;
constexpr std::uint8_t TEXT_DECIMAL_DIGITS = TEXT_DECIMAL_SIZE - 1;
}

void text_copy(char* to, const char* from, std::uint16_t size) {
  if (size == 0) return;
  std::uint16_t n = 0;
  if (from != nullptr)
    for (; n + 1 < size && from[n] != '\0'; ++n) to[n] = from[n];
  to[n] = '\0';
}

bool text_same_folded(const char* a, const char* b) {
  for (; *a != '\0' && text_lower(*a) == text_lower(*b); ++a, ++b) {
  }
  return text_lower(*a) == text_lower(*b);
}

bool text_parse_port(const char* text, std::uint16_t len, std::uint16_t* port) {
  if (len == 0) return false;
  std::uint32_t value = 0;
  for (std::uint16_t i = 0; i < len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    // Stops before the value can grow past 32 bits, however many digits come.
    if (value > TEXT_PORT_MAX) return false;
  }
  if (value == 0) return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

std::uint8_t text_decimal(std::uint32_t value, std::uint8_t digits, char* out) {
  char reversed[TEXT_DECIMAL_DIGITS];
  std::uint8_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (digits > TEXT_DECIMAL_DIGITS) digits = TEXT_DECIMAL_DIGITS;
  while (n < digits) reversed[n++] = '0';
  for (std::uint8_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  out[n] = '\0';
  return n;
}

bool text_first_word(const char* text, std::uint16_t len, char* word, std::uint16_t size) {
  std::uint16_t i = 0;
  while (i < len && text[i] == ' ') ++i;
  const bool any = i < len && text[i] != '\0';
  std::uint16_t n = 0;
  for (; i < len && text[i] != '\0' && text[i] != ' '; ++i)
    if (n + 1 < size) word[n++] = text[i];
  if (size > 0) word[n] = '\0';
  return any;
}
