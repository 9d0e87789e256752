// Code page 437 against Unicode, for text that comes from the web and for
// form values that go back to it.
#include "apps/browser/html_charset.h"

namespace {

// The characters of screen bytes 0x80-0xFF.
constexpr std::uint16_t HTML_CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
      const HtmlGlyph glyph{HTML_CP437_HIGH[i], static_cast<std::uint8_t>(0x80 + i)};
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

std::uint16_t html_unicode_of_screen(std::uint8_t byte) {
  return byte >= 0x80 ? HTML_CP437_HIGH[byte - 0x80] : byte;
}

std::uint16_t html_unicode_of_cp1252(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    const std::uint16_t u = HTML_CP1252_C1[byte - 0x80];
    return u != 0 ? u : byte;
  }
  return byte;
}
