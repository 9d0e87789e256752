#include "kernel/charset.h"

#include <gtest/gtest.h>

// Screen text is code page 437, which is ASCII from 0x00 to 0x7F: text crosses
// between the screen and the network unchanged, in both directions.
TEST(Charset, LeavesEveryByteUnchanged) {
  char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  char to[256], from[256];
  for (int i = 0; i < 256; ++i) to[i] = from[i] = all[i];
  cs_to_ascii(to, 256);
  cs_from_ascii(from, 256);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(to[i], all[i]) << "to ascii, byte " << i;
    EXPECT_EQ(from[i], all[i]) << "from ascii, byte " << i;
  }
}
