/*
 * Runs the dotted-quad parser over a table of texts, comparing its result code for every row and
 * the four bytes for accepted ones. Each number takes one to three decimal digits: "001" reads as
 * 1, but "0001" is refused although its value would fit.
 */
#include "net/addr.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(StackAddr, DottedQuads) {
  struct Case {
    const char* text;
    std::uint8_t ok;
    std::array<std::uint8_t, 4> addr;
  } cases[] = {
      {"10.0.0.1", 1, {10, 0, 0, 1}},
      {"255.255.255.255", 1, {255, 255, 255, 255}},
      {"0.0.0.0", 1, {0, 0, 0, 0}},
      {"001.002.003.004", 1, {1, 2, 3, 4}},
      {"10.0.0.1 ", 1, {10, 0, 0, 1}},
      {"10.0.0.1   ", 1, {10, 0, 0, 1}},
      // Numbers above 255 never wrap into another address.
      {"192.168.1.300", 0, {}},
      {"999.1.1.1", 0, {}},
      {"266.9.0.1", 0, {}},
      {"256.0.0.0", 0, {}},
      // Exactly four numbers, single dots, nothing after but spaces.
      {"...", 0, {}},
      {"1..2.3", 0, {}},
      {".1.2.3", 0, {}},
      {"1.2.3.", 0, {}},
      {"1.2.3.4.", 0, {}},
      {"1.2.3.4.5", 0, {}},
      {"1.2.3.4.junk", 0, {}},
      {"1.2.3.4 x", 0, {}},
      {"1.2.3.4\t", 0, {}},
      {"1234.1.1.1", 0, {}},
      {"1.2.3.1234", 0, {}},
      {"0001.2.3.4", 0, {}},
      {"a.b.c.d", 0, {}},
      {"-1.0.0.0", 0, {}},
      {"+1.0.0.0", 0, {}},
      {" 10.0.0.1", 0, {}},
      {"10.0.0", 0, {}},
      {"10", 0, {}},
      {"", 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // The 0xEE filler appears in no expected address, so a success that leaves a byte unwritten
    // fails the comparison. After a refusal the buffer's contents are not checked.
    std::array<std::uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(net_parse_addr(k.text, out.data()), k.ok);
    if (k.ok) {
      EXPECT_EQ(out, k.addr);
    }
  }
}

}  // namespace
