// Code page 437 against Unicode, for text that comes from the web and for
// form values that go back to it.
#include "apps/browser/html_charset.h"

#include "kernel/cp437.h"

namespace {

// windows-1252 bytes 0x80-0x9F; 0 where the code page leaves a byte unused.
constexpr std::uint16_t HTML_CP1252_C1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The high half sorted by character, for a binary search.
struct HtmlGlyph {
  std::uint16_t code_point;
  std::uint8_t byte;
};

struct HtmlGlyphIndex {
  HtmlGlyph glyphs[128];
  constexpr HtmlGlyphIndex() : glyphs{} {
    for (int i = 0; i < 128; ++i) {
      const HtmlGlyph glyph{static_cast<std::uint16_t>(CS_CP437_HIGH[i]), static_cast<std::uint8_t>(0x80 + i)};
      int j = i;
      for (; j > 0 && glyphs[j - 1].code_point > glyph.code_point; --j) glyphs[j] = glyphs[j - 1];
      glyphs[j] = glyph;
    }
  }
};

constexpr HtmlGlyphIndex HTML_GLYPHS;

// Characters the screen has no glyph for but an ASCII look-alike.
struct HtmlAsciiForm {
  std::uint16_t first, last;
  std::uint8_t byte;
};

constexpr HtmlAsciiForm HTML_ASCII_FORMS[] = {
    {0x00AD, 0x00AD, HTML_NO_CHAR},  // soft hyphen
    {0x2002, 0x200A, ' '},           // spaces of other widths
    {0x200B, 0x200F, HTML_NO_CHAR},  // zero-width spaces and joiners, direction marks
    {0x2010, 0x2015, '-'},           // hyphens and dashes
    {0x2018, 0x201B, '\''},
    {0x201C, 0x201F, '"'},
    {0x2022, 0x2022, '*'},  // bullet
    {0x2032, 0x2032, '\''},
    {0x2033, 0x2033, '"'},
    {0x2039, 0x2039, '<'},
    {0x203A, 0x203A, '>'},
    {0x2060, 0x2060, HTML_NO_CHAR},  // word joiner
    {0x2212, 0x2212, '-'},           // minus sign
    {0xFEFF, 0xFEFF, HTML_NO_CHAR},  // byte order mark
};

}  // namespace

std::uint8_t html_screen_char(std::uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  if (code_point < 0xA0 || code_point > 0xFFFF) return HTML_UNKNOWN_CHAR;
  int first = 0;
  int last = 127;
  while (first <= last) {
    const int middle = (first + last) / 2;
    const HtmlGlyph& glyph = HTML_GLYPHS.glyphs[middle];
    if (glyph.code_point == code_point) return glyph.byte;
    if (glyph.code_point < code_point)
      first = middle + 1;
    else
      last = middle - 1;
  }
  for (const HtmlAsciiForm& form : HTML_ASCII_FORMS)
    if (code_point >= form.first && code_point <= form.last) return form.byte;
  return HTML_UNKNOWN_CHAR;
}

std::uint16_t html_unicode_of_cp1252(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    const std::uint16_t u = HTML_CP1252_C1[byte - 0x80];
    return u != 0 ? u : byte;
  }
  return byte;
}
