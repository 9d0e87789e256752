// The toolkit's texts. Lengths: up to the first NUL, looking no further than
// `limit` bytes; a null text has length 0.
#pragma once
#include <cstdint>

inline std::uint16_t gui_text_length(const char* s, std::uint16_t limit = 255) {
  std::uint16_t n = 0;
  if (s)
    while (n < limit && s[n]) ++n;
  return n;
}
