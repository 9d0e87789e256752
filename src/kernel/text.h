// Text helpers that the programs and the stack share: lengths, bounded
// copies, comparison in byte order, ASCII case folding, port numbers and
// decimal numbers. Texts are NUL-terminated
// byte strings; sizes count the terminator.
#pragma once
#include <cstdint>

// The bytes of `text` before its NUL, looking no further than `limit` bytes;
// a null text has length 0.
constexpr std::uint16_t text_length(const char* text, std::uint16_t limit = 0xFFFF) {
  std::uint16_t n = 0;
  if (text != nullptr)
    while (n < limit && text[n] != '\0') ++n;
  return n;
}

// Copies `from` into `to`, cut to fit `size` bytes with its terminator; a
// null `from` gives an empty text. Nothing is written when `size` is 0.
void text_copy(char* to, const char* from, std::uint16_t size);

// ASCII letters folded to lower case; every other byte stays as it is.
constexpr char text_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Two texts in byte order: below 0 when `a` comes first, 0 when they are the
// same byte for byte, above 0 when `b` comes first.
constexpr int text_compare(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
constexpr bool text_same(const char* a, const char* b) { return text_compare(a, b) == 0; }

// Whether two texts are the same with ASCII letters folded.
bool text_same_folded(const char* a, const char* b);

// A TCP or UDP port from the `len` characters at `text`: decimal digits only,
// 1 to 65535. False for anything else, the empty text included.
bool text_parse_port(const char* text, std::uint16_t len, std::uint16_t* port);

// The most characters text_decimal writes, terminator included: a 32-bit
// value's 10 digits (a 16-bit value's 5 need 6 bytes).
constexpr std::uint8_t TEXT_DECIMAL_SIZE = 11;

// `value` in decimal into `out`, with leading zeros up to `digits` digits (at
// most 10), and a terminator; the number of digits written.
std::uint8_t text_decimal(std::uint32_t value, std::uint8_t digits, char* out);

// The first word of the `len` characters at `text` (up to a NUL), leading
// spaces skipped, into `word` (`size` bytes), cut at the next space; false
// when the text holds nothing but spaces.
bool text_first_word(const char* text, std::uint16_t len, char* word, std::uint16_t size);
