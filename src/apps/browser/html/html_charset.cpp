// The bytes of windows-1252, for pages in a Latin charset.
#include "apps/browser/html/html_charset.h"

namespace {

// windows-1252 bytes 0x80-0x9F; 0 where the code page leaves a byte unused.
constexpr std::uint16_t HTML_CP1252_C1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::uint16_t html_unicode_of_cp1252(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    const std::uint16_t u = HTML_CP1252_C1[byte - 0x80];
    return u != 0 ? u : byte;
  }
  return byte;
}
