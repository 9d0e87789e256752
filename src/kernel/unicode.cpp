// Unicode to the screen: the UTF-8 decoder, and each character's glyph of
// code page 437 or its stand-in.
#include "kernel/unicode.h"

#include "kernel/cp437.h"

namespace {

// The high half sorted by character, for a binary search.
struct CsGlyph {
  std::uint16_t code_point;
  std::uint8_t byte;
};

struct CsGlyphIndex {
  CsGlyph glyphs[128];
  constexpr CsGlyphIndex() : glyphs{} {
    for (int i = 0; i < 128; ++i) {
      const CsGlyph glyph{static_cast<std::uint16_t>(CS_CP437_HIGH[i]), static_cast<std::uint8_t>(0x80 + i)};
      int j = i;
      for (; j > 0 && glyphs[j - 1].code_point > glyph.code_point; --j) glyphs[j] = glyphs[j - 1];
      glyphs[j] = glyph;
    }
  }
};

constexpr CsGlyphIndex CS_GLYPHS;

// Characters the screen has no glyph for, with the screen's look-alike or a
// readable ASCII form; "" shows nothing. Sorted by character, ranges apart.
struct CsSubstitute {
  std::uint16_t first, last;
  const char* text;
};

constexpr CsSubstitute CS_SUBSTITUTES[] = {
    {0x00A6, 0x00A6, "|"},    {0x00A7, 0x00A7, "S"},     {0x00A8, 0x00A8, "\""},  {0x00A9, 0x00A9, "(c)"},
    {0x00AD, 0x00AD, ""},     {0x00AE, 0x00AE, "(R)"},   {0x00AF, 0x00AF, "-"},    {0x00B3, 0x00B3, "3"},
    {0x00B4, 0x00B4, "'"},    {0x00B8, 0x00B8, ","},     {0x00B9, 0x00B9, "1"},    {0x00BE, 0x00BE, "3/4"},
    {0x00C0, 0x00C3, "A"},    {0x00C8, 0x00C8, "E"},     {0x00CA, 0x00CB, "E"},    {0x00CC, 0x00CF, "I"},
    {0x00D0, 0x00D0, "D"},    {0x00D2, 0x00D5, "O"},     {0x00D7, 0x00D7, "x"},    {0x00D8, 0x00D8, "O"},
    {0x00D9, 0x00DB, "U"},    {0x00DD, 0x00DD, "Y"},     {0x00DE, 0x00DE, "Th"},   {0x00E3, 0x00E3, "a"},
    {0x00F0, 0x00F0, "d"},    {0x00F5, 0x00F5, "o"},     {0x00F8, 0x00F8, "o"},    {0x00FD, 0x00FD, "y"},
    {0x00FE, 0x00FE, "th"},   {0x0152, 0x0152, "OE"},    {0x0153, 0x0153, "oe"},   {0x0160, 0x0160, "S"},
    {0x0161, 0x0161, "s"},    {0x0178, 0x0178, "Y"},     {0x017D, 0x017D, "Z"},    {0x017E, 0x017E, "z"},
    {0x02C6, 0x02C6, "^"},    {0x02DC, 0x02DC, "~"},     {0x03B2, 0x03B2, "\xE1"}, {0x03BC, 0x03BC, "\xE6"},
    {0x2002, 0x200A, " "},    {0x200B, 0x200F, ""},      {0x2010, 0x2015, "-"},    {0x2016, 0x2016, "||"},
    {0x2018, 0x201B, "'"},    {0x201C, 0x201F, "\""},    {0x2020, 0x2020, "+"},    {0x2021, 0x2021, "++"},
    {0x2022, 0x2022, "*"},    {0x2024, 0x2024, "."},     {0x2025, 0x2025, ".."},   {0x2026, 0x2026, "..."},
    {0x2030, 0x2030, "%o"},   {0x2032, 0x2032, "'"},     {0x2033, 0x2033, "\""},   {0x2039, 0x2039, "<"},
    {0x203A, 0x203A, ">"},    {0x2044, 0x2044, "/"},     {0x2060, 0x2060, ""},     {0x20AC, 0x20AC, "EUR"},
    {0x2122, 0x2122, "(TM)"}, {0x2126, 0x2126, "\xEA"},  {0x2190, 0x2190, "<-"},   {0x2191, 0x2191, "^"},
    {0x2192, 0x2192, "->"},   {0x2193, 0x2193, "v"},     {0x2194, 0x2194, "<->"},  {0x21D0, 0x21D0, "<="},
    {0x21D2, 0x21D2, "=>"},   {0x21D4, 0x21D4, "<=>"},   {0x2211, 0x2211, "\xE4"}, {0x2212, 0x2212, "-"},
    {0x2217, 0x2217, "*"},    {0x2260, 0x2260, "!="},    {0x22C5, 0x22C5, "\xFA"},   {0xFEFF, 0xFEFF, ""},
};

constexpr bool cs_substitutes_sorted() {
  for (const CsSubstitute& s : CS_SUBSTITUTES) {
    if (s.first > s.last) return false;
    std::uint8_t n = 0;
    while (s.text[n] != 0) ++n;
    if (n >= CS_SUBSTITUTE_SIZE) return false;
  }
  for (unsigned i = 1; i < sizeof CS_SUBSTITUTES / sizeof CS_SUBSTITUTES[0]; ++i)
    if (CS_SUBSTITUTES[i - 1].last >= CS_SUBSTITUTES[i].first) return false;
  return true;
}
static_assert(cs_substitutes_sorted(), "substitutes sorted, apart, and short enough");

// The screen's byte, or 0 where code page 437 has no glyph.
std::uint8_t cs_glyph(std::uint32_t code_point) {
  int first = 0;
  int last = 127;
  while (first <= last) {
    const int middle = (first + last) / 2;
    const CsGlyph& glyph = CS_GLYPHS.glyphs[middle];
    if (glyph.code_point == code_point) return glyph.byte;
    if (glyph.code_point < code_point)
      first = middle + 1;
    else
      last = middle - 1;
  }
  return 0;
}

const char* cs_substitute(std::uint32_t code_point) {
  int first = 0;
  int last = sizeof CS_SUBSTITUTES / sizeof CS_SUBSTITUTES[0] - 1;
  while (first <= last) {
    const int middle = (first + last) / 2;
    const CsSubstitute& s = CS_SUBSTITUTES[middle];
    if (code_point >= s.first && code_point <= s.last) return s.text;
    if (s.last < code_point)
      first = middle + 1;
    else
      last = middle - 1;
  }
  return nullptr;
}

}  // namespace

std::uint8_t cs_screen_text(std::uint32_t code_point, char* out) {
  std::uint8_t glyph = CS_UNKNOWN_CHAR;
  if (code_point >= 0x20 && code_point < 0x7F) {
    glyph = static_cast<std::uint8_t>(code_point);
  } else if (code_point >= 0xA0 && code_point <= 0xFFFF) {
    const std::uint8_t byte = cs_glyph(code_point);
    if (byte != 0) {
      glyph = byte;
    } else if (const char* text = cs_substitute(code_point)) {
      std::uint8_t n = 0;
      for (; text[n] != 0; ++n) out[n] = text[n];
      out[n] = 0;
      return n;
    }
  }
  out[0] = static_cast<char>(glyph);
  out[1] = 0;
  return 1;
}

namespace {
constexpr std::uint32_t CS_LAST_CHAR = 0x10FFFF;
}  // namespace

CsUtf8Step cs_utf8_step(CsUtf8* d, std::uint8_t b) {
  if (d->left > 0) {
    if ((b & 0xC0) != 0x80) {
      d->left = 0;  // `bytes` keeps the broken sequence for the caller
      return CS_UTF8_BROKEN;
    }
    d->bytes[d->held++] = b;
    d->code = (d->code << 6) | (b & 0x3Fu);
    if (--d->left > 0) return CS_UTF8_MORE;
    // Judged when whole: an overlong form, a surrogate or a character beyond
    // Unicode makes no character, whichever byte gave it away.
    const std::uint32_t code = d->code;
    return code >= d->least && code <= CS_LAST_CHAR && (code < 0xD800 || code > 0xDFFF) ? CS_UTF8_CHAR
                                                                                         : CS_UTF8_NONE;
  }
  d->code = b;
  d->bytes[0] = b;
  d->held = 1;
  if (b < 0x80) return CS_UTF8_CHAR;
  if (b >= 0xC2 && b <= 0xDF) {
    d->code = b & 0x1Fu, d->left = 1, d->least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d->code = b & 0x0Fu, d->left = 2, d->least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d->code = b & 0x07u, d->left = 3, d->least = 0x10000;
  } else {
    return CS_UTF8_NONE;  // a stray continuation byte, or a lead byte no character has
  }
  return CS_UTF8_MORE;
}

namespace {

// windows-1252 bytes 0x80-0x9F; 0 where the code page leaves a byte unused.
constexpr std::uint16_t CS_CP1252_C1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::uint16_t cs_unicode_of_cp1252(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    const std::uint16_t u = CS_CP1252_C1[byte - 0x80];
    return u != 0 ? u : byte;
  }
  return byte;
}
