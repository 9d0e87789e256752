#include "kernel/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The decoder's steps over a byte string, one letter each: m (more), c (a
// character, followed by its code in hex and ';'), n (no character, followed
// by the bytes that make none), b (broken off: the bytes held, then the byte is
// read afresh).
std::string steps(const std::string& bytes) {
  CsUtf8 d{};
  std::string out;
  auto held = [&] {
    char hex[4];
    for (std::uint8_t i = 0; i < d.held; ++i) {
      std::snprintf(hex, sizeof hex, "%02X", d.bytes[i]);
      out += hex;
    }
    out += ';';
  };
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    CsUtf8Step step = cs_utf8_step(&d, b);
    if (step == CS_UTF8_BROKEN) {
      out += 'b';
      held();
      step = cs_utf8_step(&d, b);
    }
    if (step == CS_UTF8_MORE) out += 'm';
    if (step == CS_UTF8_CHAR) {
      char hex[12];
      std::snprintf(hex, sizeof hex, "c%X;", static_cast<unsigned>(d.code));
      out += hex;
    }
    if (step == CS_UTF8_NONE) {
      out += 'n';
      held();
    }
  }
  if (cs_utf8_pending(&d)) out += '+';
  return out;
}

TEST(Utf8, DecodesWellFormedSequencesAndHandsBackTheBytesOfBrokenOnes) {
  const struct {
    const char* bytes;
    const char* steps;
  } cases[] = {
      {"A", "c41;"},
      {"\xC3\xBC", "mcFC;"},                      // ü
      {"\xE2\x94\x80", "mmc2500;"},               // ─
      {"\xF0\x9F\x98\x80", "mmmc1F600;"},         // beyond the screen, still a character
      {"\xEF\xBF\xBF", "mmcFFFF;"},
      {"\xF4\x8F\xBF\xBF", "mmmc10FFFF;"},        // the last character
      {"\xC0\xBC", "nC0;nBC;"},                   // lead bytes of overlong forms only
      {"\xE0\x80\xBC", "mmnE080BC;"},             // overlong
      {"\xED\xA0\x80", "mmnEDA080;"},             // a surrogate
      {"\xF4\x90\x80\x80", "mmmnF4908080;"},      // beyond U+10FFFF
      {"\xF5\xFF", "nF5;nFF;"},
      {"\xBC", "nBC;"},                           // a continuation byte alone
      {"\xC3" "A", "mbC3;c41;"},                  // broken by ASCII, which is read afresh
      {"\xE2\x94\xC3\xBC", "mmbE294;mcFC;"},      // broken by a new sequence
      {"\xC3", "m+"},                             // cut off: still waiting
  };
  for (const auto& c : cases) EXPECT_EQ(steps(c.bytes), c.steps) << c.bytes;
}

TEST(ScreenText, GlyphsStandInsAndUnknownCharacters) {
  const struct {
    std::uint32_t code_point;
    const char* shown;
  } cases[] = {
      {'a', "a"}, {0xFC, "\x81"}, {0x2500, "\xC4"}, {0x20AC, "EUR"}, {0x2010, "-"},
      {0x200B, ""}, {0x07, "?"}, {0x85, "?"}, {0x1F600, "?"}, {0x4E2D, "?"},
  };
  for (const auto& c : cases) {
    char out[CS_SUBSTITUTE_SIZE];
    const std::uint8_t n = cs_screen_text(c.code_point, out);
    EXPECT_EQ(std::string(out, n), c.shown) << std::hex << c.code_point;
    EXPECT_EQ(out[n], '\0');
  }
}

}  // namespace
