// The crash report's rows: what is said for each kind of exception, and that
// the rows are whole screen rows whatever the numbers.
#include <gtest/gtest.h>

#include <string>

#include "metal/crash.h"

TEST(MetalCrash, RowsNameTheExceptionAndItsAddress) {
  struct Case {
    std::uint32_t vector, error, eip;
    const char* first_row;
  };
  const Case cases[] = {
      {6, 0, 0x00115ca0, "Pelorax stopped: exception 0x06 (invalid opcode) at 0x00115ca0 error 0x00000000"},
      {13, 0x18, 0x0010abcd, "Pelorax stopped: exception 0x0d (general protection) at 0x0010abcd error 0x00000018"},
      {0, 0, 0xFFFFFFFF, "Pelorax stopped: exception 0x00 (divide error) at 0xffffffff error 0x00000000"},
      {31, 7, 1, "Pelorax stopped: exception 0x1f at 0x00000001 error 0x00000007"},
      {0x12345678, 0, 0, "Pelorax stopped: exception 0x78 at 0x00000000 error 0x00000000"},
  };
  for (const Case& c : cases) {
    char rows[2 * METAL_CRASH_COLUMNS + 1];
    rows[2 * METAL_CRASH_COLUMNS] = '#';  // a guard past the end
    metal_crash_text(c.vector, c.error, c.eip, rows);
    EXPECT_EQ(rows[2 * METAL_CRASH_COLUMNS], '#');
    const std::string first(rows, METAL_CRASH_COLUMNS);
    const std::string second(rows + METAL_CRASH_COLUMNS, METAL_CRASH_COLUMNS);
    std::string want = c.first_row;
    want.resize(METAL_CRASH_COLUMNS, ' ');
    EXPECT_EQ(first, want);
    EXPECT_EQ(second.rfind("Switch the PC off and on", 0), 0u) << second;
    EXPECT_EQ(second.find_last_not_of(' ') < METAL_CRASH_COLUMNS, true);
  }
}
