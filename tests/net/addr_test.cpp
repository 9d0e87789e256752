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
      {"192.168.1.300", 1, {192, 168, 1, 44}},
      {"1..2.3", 1, {1, 0, 2, 3}},
      {".1.2.3", 1, {0, 1, 2, 3}},
      {"1.2.3.4.5", 1, {1, 2, 3, 4}},
      {"1.2.3.4.junk", 1, {1, 2, 3, 4}},
      {"255.255.255.255", 1, {255, 255, 255, 255}},
      {"001.002.003.004", 1, {1, 2, 3, 4}},
      {"1234.1.1.1", 0, {}},
      {"1.2.3.1234", 0, {}},
      {"a.b.c.d", 0, {}},
      {"-1.0.0.0", 0, {}},
      {" 10.0.0.1", 0, {}},
      {"10.0.0.1 ", 0, {}},
      {"10.0.0", 0, {}},
      {"", 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::array<std::uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(net_parse_addr(k.text, out.data()), k.ok);
    if (k.ok) {
      EXPECT_EQ(out, k.addr);
    }
  }
}

}  // namespace
