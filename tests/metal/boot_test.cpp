// What the real PC learns at boot: the settings on its command line, and the
// date and time in its CMOS clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metal/boot_line.h"
#include "metal/rtc.h"

namespace {

std::vector<std::string> settings;
bool record(const char* name, const char* value) {
  settings.push_back(std::string(name) + "|" + value);
  return std::string(name) != "REFUSED";
}

std::vector<std::string> applied(const std::string& line, int* taken = nullptr) {
  settings.clear();
  const int count = metal_boot_line_apply(line.c_str(), record);
  if (taken) *taken = count;
  return settings;
}

}  // namespace

TEST(MetalBootLine, NameValueWordsBecomeSettings) {
  int taken = 0;
  EXPECT_EQ(applied("/boot/pelorax.elf IP=10.0.2.15  DNS=10.0.2.3\tTZ=UTC-01:00", &taken),
            (std::vector<std::string>{"IP|10.0.2.15", "DNS|10.0.2.3", "TZ|UTC-01:00"}));
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(applied(""), std::vector<std::string>{});
  // No name, no '=', an empty value, a second '=' kept in the value.
  EXPECT_EQ(applied("=x quiet A= B=c=d"), (std::vector<std::string>{"A|", "B|c=d"}));
  applied("REFUSED=1 IP=1.2.3.4", &taken);
  EXPECT_EQ(taken, 1);
}

TEST(MetalBootLine, OverlongWordsAndLinesAreCutSafely) {
  const std::string huge(METAL_BOOT_WORD_SIZE + 10, 'x');
  EXPECT_EQ(applied("IP=" + huge + " DNS=1.1.1.1"), std::vector<std::string>{"DNS|1.1.1.1"});
  // Past the line's size nothing more is read, even without a NUL.
  std::string line;
  while (line.size() < METAL_BOOT_LINE_SIZE - 8) line += "A=1 ";
  line += "LAST=yes TOOFAR=no";
  const auto got = applied(line);
  EXPECT_EQ(got.back().substr(0, 4), "LAST");
}

TEST(MetalRtc, RegistersGiveLocalSecondsSince1970) {
  struct Case {
    const char* what;
    MetalRtcReading reading;
    std::int64_t seconds;
  };
  constexpr std::uint8_t bcd24 = METAL_RTC_24_HOUR;
  constexpr std::uint8_t binary24 = METAL_RTC_BINARY | METAL_RTC_24_HOUR;
  const Case cases[] = {
      {"BCD, 24-hour, with a century", {0x56, 0x34, 0x12, 0x18, 0x12, 0x26, 0x20, bcd24}, 1797597296},
      {"binary", {56, 34, 12, 18, 12, 26, 20, binary24}, 1797597296},
      {"no century register: years below 80 are 20xx", {0x00, 0x00, 0x00, 0x01, 0x03, 0x24, 0x00, bcd24}, 1709251200},
      {"a leap day", {0x59, 0x59, 0x23, 0x29, 0x02, 0x24, 0x20, bcd24}, 1709251199},
      {"12-hour clock: 12 AM is midnight", {0x00, 0x00, 0x12, 0x01, 0x01, 0x00, 0x20, 0}, 946684800},
      {"12-hour clock: 1 PM", {0x00, 0x00, 0x81, 0x01, 0x01, 0x00, 0x20, 0}, 946684800 + 13 * 3600},
      {"1999, before the century turned", {0x00, 0x00, 0x00, 0x31, 0x12, 0x99, 0x19, bcd24}, 946598400},
      {"a clock never set gives 1980", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, bcd24}, 315532800},
      {"month 0 gives 1980", {0x00, 0x00, 0x00, 0x01, 0x00, 0x26, 0x20, bcd24}, 315532800},
  };
  for (const Case& c : cases) EXPECT_EQ(metal_rtc_seconds(c.reading), c.seconds) << c.what;
}
