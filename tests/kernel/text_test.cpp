// The text helpers that the programs and the stack share.
#include "kernel/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Text, CopyCutsToTheRoomAndNeverWritesPastIt) {
  struct Case {
    const char* from;
    std::uint16_t size;
    const char* expected;
  };
  const Case cases[] = {
      {"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
      {"hello", 1, ""},       {nullptr, 4, ""},      {"", 4, ""},
  };
  for (const Case& c : cases) {
    char out[12];
    std::memset(out, '#', sizeof out);
    text_copy(out, c.from, c.size);
    EXPECT_STREQ(out, c.expected) << (c.from ? c.from : "(null)") << " into " << c.size;
    for (std::size_t i = c.size; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << "byte " << i << " written";
  }
  char untouched = '#';
  text_copy(&untouched, "x", 0);
  EXPECT_EQ(untouched, '#');
}

TEST(Text, FoldsAsciiLettersOnly) {
  EXPECT_EQ(text_lower('A'), 'a');
  EXPECT_EQ(text_lower('Z'), 'z');
  EXPECT_EQ(text_lower('@'), '@');  // the neighbours of the letters
  EXPECT_EQ(text_lower('['), '[');
  EXPECT_EQ(text_lower('\xC9'), '\xC9');  // a byte above ASCII is no letter
  EXPECT_TRUE(text_same_folded("Text/HTML", "text/html"));
  EXPECT_TRUE(text_same_folded("", ""));
  EXPECT_FALSE(text_same_folded("text/htm", "text/html"));
  EXPECT_FALSE(text_same_folded("text/html", "text/htm"));
  EXPECT_FALSE(text_same_folded("@", "`"));  // 0x40 and 0x60 differ by the case bit but are no letters
}

TEST(Text, PortsAreDigitsFromOneTo65535) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"1", true, 1},        {"80", true, 80},    {"65535", true, 65535}, {"00025", true, 25},
      {"65536", false, 0},   {"0", false, 0},     {"", false, 0},         {"8x", false, 0},
      {"-1", false, 0},      {" 80", false, 0},   {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t port = 7;
    EXPECT_EQ(text_parse_port(c.text, static_cast<std::uint16_t>(std::strlen(c.text)), &port), c.ok) << c.text;
    EXPECT_EQ(port, c.ok ? c.port : 7) << c.text;  // untouched when refused
  }
  std::uint16_t port = 0;
  EXPECT_TRUE(text_parse_port("8080/path", 4, &port));  // only the given length counts
  EXPECT_EQ(port, 8080);
}

TEST(Text, DecimalsWithLeadingZerosToAWidth) {
  struct Case {
    std::uint32_t value;
    std::uint8_t digits;
    const char* expected;
  };
  const Case cases[] = {
      {0, 1, "0"},          {7, 2, "07"},      {65535, 1, "65535"},         {255, 1, "255"},
      {5, 0, "5"},          {42, 5, "00042"},  {4294967295u, 1, "4294967295"}, {1, 12, "0000000001"},
  };
  for (const Case& c : cases) {
    char out[TEXT_DECIMAL_SIZE + 4];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(text_decimal(c.value, c.digits, out), std::strlen(c.expected)) << c.expected;
    EXPECT_STREQ(out, c.expected);
    for (std::size_t i = TEXT_DECIMAL_SIZE; i < sizeof out; ++i) EXPECT_EQ(out[i], '#');
  }
}

TEST(Text, FirstWordDropsTheSpacesAroundIt) {
  struct Case {
    const char* text;
    std::uint16_t len;
    bool any;
    const char* word;
  };
  const Case cases[] = {
      {"10.0.0.1", 16, true, "10.0.0.1"},  {"  10.0.0.1 my pc", 16, true, "10.0.0.1"},
      {"10.0.0.1  ", 16, true, "10.0.0.1"}, {"    ", 16, false, ""},
      {"", 16, false, ""},                  {"abcdef", 3, true, "abc"},
      {"   x", 3, false, ""},
  };
  for (const Case& c : cases) {
    char word[17];
    EXPECT_EQ(text_first_word(c.text, c.len, word, sizeof word), c.any) << '"' << c.text << '"';
    EXPECT_STREQ(word, c.word) << '"' << c.text << '"';
  }
  char small[4];
  EXPECT_TRUE(text_first_word(" 192.168.1.1", 12, small, sizeof small));
  EXPECT_STREQ(small, "192");  // cut to the room
}

}  // namespace
