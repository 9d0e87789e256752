/*
 * Checks the code page 437 tables in both directions and the plain-text console that uses them. A
 * table of cases compares each byte's Unicode glyph and its two substitutes, a line-drawing symbol
 * and an ASCII character. Two sweeps then cover what the samples cannot: that each fallback is
 * printable, and that typed characters return to their byte. The last test sends bytes through the
 * console and compares the captured output.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "host/console.h"

namespace {

struct GlyphCase {
  std::uint8_t code;
  char32_t glyph;
  HostAcs acs;  // without Unicode
  char ascii;
};

// GoogleTest finds this overload by the argument's namespace and uses it to describe a case. The
// int conversion matters: a std::uint8_t would be streamed as a character, not as a number.
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << "code 0x" << std::hex << int{c.code}; }

class Cp437Glyphs : public testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437Glyphs, ShowsTheGlyphAndFallsBackWithoutUnicode) {
  const GlyphCase& c = GetParam();
  EXPECT_EQ(host_cp437_glyph(c.code), c.glyph);
  const HostFallback fallback = host_cp437_fallback(c.code);
  EXPECT_EQ(fallback.acs, c.acs);
  EXPECT_EQ(fallback.ascii, c.ascii);
}

// The substitutes are coarser than the glyphs, so several codes share one: the double corner 0xC9
// falls back to the same ulcorner as the single 0xDA, and both 0x10 and 0x1A become rarrow.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp437Glyphs,
    testing::Values(
        // Blanks: the NUL the screen is cleared with, and the no-break space.
        GlyphCase{0x00, U' ', HostAcs::none, ' '}, GlyphCase{0xFF, U' ', HostAcs::none, ' '},
        // ASCII is itself.
        GlyphCase{0x20, U' ', HostAcs::none, ' '}, GlyphCase{0x41, U'A', HostAcs::none, 'A'},
        GlyphCase{0x7E, U'~', HostAcs::none, '~'},
        // The control range shows symbols.
        GlyphCase{0x01, U'\u263A', HostAcs::none, 'o'}, GlyphCase{0x04, U'\u2666', HostAcs::diamond, '*'},
        GlyphCase{0x07, U'\u2022', HostAcs::bullet, '*'}, GlyphCase{0x0F, U'\u263C', HostAcs::none, '*'},
        GlyphCase{0x10, U'\u25BA', HostAcs::rarrow, '>'}, GlyphCase{0x18, U'\u2191', HostAcs::uarrow, '^'},
        GlyphCase{0x19, U'\u2193', HostAcs::darrow, 'v'}, GlyphCase{0x1A, U'\u2192', HostAcs::rarrow, '>'},
        GlyphCase{0x1B, U'\u2190', HostAcs::larrow, '<'}, GlyphCase{0x1F, U'\u25BC', HostAcs::darrow, 'v'},
        GlyphCase{0x7F, U'\u2302', HostAcs::none, '^'},
        // The frames the renderer draws, single and double.
        GlyphCase{0xDA, U'\u250C', HostAcs::ulcorner, '+'}, GlyphCase{0xBF, U'\u2510', HostAcs::urcorner, '+'},
        GlyphCase{0xC0, U'\u2514', HostAcs::llcorner, '+'}, GlyphCase{0xD9, U'\u2518', HostAcs::lrcorner, '+'},
        GlyphCase{0xC4, U'\u2500', HostAcs::hline, '-'}, GlyphCase{0xB3, U'\u2502', HostAcs::vline, '|'},
        GlyphCase{0xC3, U'\u251C', HostAcs::ltee, '+'}, GlyphCase{0xB4, U'\u2524', HostAcs::rtee, '+'},
        GlyphCase{0xC5, U'\u253C', HostAcs::plus, '+'}, GlyphCase{0xC9, U'\u2554', HostAcs::ulcorner, '+'},
        GlyphCase{0xCD, U'\u2550', HostAcs::hline, '-'}, GlyphCase{0xBA, U'\u2551', HostAcs::vline, '|'},
        GlyphCase{0xBC, U'\u255D', HostAcs::lrcorner, '+'}, GlyphCase{0xCE, U'\u256C', HostAcs::plus, '+'},
        // Shades and blocks, letters, Greek and mathematics.
        GlyphCase{0xB0, U'\u2591', HostAcs::ckboard, '#'}, GlyphCase{0xDB, U'\u2588', HostAcs::block, '#'},
        GlyphCase{0x82, U'\u00E9', HostAcs::none, 'e'}, GlyphCase{0x9A, U'\u00DC', HostAcs::none, 'U'},
        GlyphCase{0x9C, U'\u00A3', HostAcs::sterling, 'L'}, GlyphCase{0xE1, U'\u00DF', HostAcs::none, 'B'},
        GlyphCase{0xE3, U'\u03C0', HostAcs::pi, 'p'}, GlyphCase{0xF1, U'\u00B1', HostAcs::plminus, '+'},
        GlyphCase{0xF8, U'\u00B0', HostAcs::degree, 'o'}, GlyphCase{0xFE, U'\u25A0', HostAcs::block, '#'}));

TEST(Cp437, EveryFallbackIsPrintableAscii) {
  // The counter is an int because a std::uint8_t wraps from 255 to 0 and would never reach 256.
  for (int code = 0; code < 256; ++code) {
    const char ascii = host_cp437_fallback(static_cast<std::uint8_t>(code)).ascii;
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "code " << code;
  }
}

TEST(Cp437, TypedCharactersMapBackWhereTheCodePageHasThem) {
  // Every glyph a character key could type comes back as its byte.
  for (int code = 0x20; code < 0xFF; ++code) {
    // The glyph of 0x7F is U+2302, which the reverse lookup refuses, as the last loop of this test
    // checks.
    if (code == 0x7F) continue;
    std::uint8_t back = 0;
    const char32_t glyph = host_cp437_glyph(static_cast<std::uint8_t>(code));
    // Fatal, because after a failed lookup the comparison of back would say nothing more.
    ASSERT_TRUE(host_cp437_from_unicode(glyph, &back)) << "code " << code;
    EXPECT_EQ(back, code);
  }
  std::uint8_t back = 0;
  // 0xFF is displayed as an ordinary space, and a space maps back to 0x20, so the loop above stops
  // at 0xFE. The no-break space is the input that yields 0xFF.
  EXPECT_TRUE(host_cp437_from_unicode(U'\u00A0', &back));
  EXPECT_EQ(back, 0xFF);
  // Not in the code page, or a glyph that would arrive as a control key.
  for (char32_t c : {U'\u20AC', U'\u00E3', U'\u263A', U'\u2302', U'\u0085', char32_t{0x1B}, char32_t{0x7F}})
    EXPECT_FALSE(host_cp437_from_unicode(c, &back)) << "U+" << std::hex << static_cast<unsigned>(c);
}

TEST(Console, PrintsStartUpLinesAsPlainTextUntilTheDesktopTakesOver) {
  // Carriage return, line feed and tab pass through unchanged, while 0xC4, 0x82 and 0x07 come out
  // as their fallbacks -, e and *. The array has no terminating NUL, so sizeof is exactly the 15
  // bytes to write.
  const std::uint8_t line[] = {'R', 'S', '2', '3', '2', ' ', 'O', 'K', '\r', '\n', 0xC4, 0x82, 0x07, '\t', '.'};
  testing::internal::CaptureStdout();
  host_console_write(line, sizeof line);
  host_console_close();
  // This second write must leave no trace: the expected text holds the line once.
  host_console_write(line, sizeof line);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "RS232 OK\r\n-e*\t.");
}

}  // namespace
