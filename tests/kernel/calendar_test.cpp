// The zone from TZ, and the DOS date and time as UTC in days since the year 0
// and seconds into the day.
#include "kernel/calendar.h"

#include <gtest/gtest.h>

#include <ctime>

#include "pc/board.h"
#include "pc/dos.h"

namespace {

TEST(Zone, IsReadFromTzsForm) {
  const struct {
    const char* tz;
    int ok;
    std::int16_t east;
  } cases[] = {
      {"UTC-01:00", 1, 60},   {"UTC+05:00", 1, -300}, {"UTC+00:00", 1, 0},   {"UTC-00:00", 1, 0},
      {"UTC-05:30", 1, 330},  {"UTC+03", 1, -180},    {"UTC-14", 1, 840},    {"UTC+24:00", 1, -1440},
      {"UTC-24:59", 1, 1499}, {"UTC+25", 0, 0},       {"UTC-05:60", 0, 0},   {"UTC-1:00", 0, 0},
      {"UTC-01:0", 0, 0},     {"UTC-01:00x", 0, 0},   {"UTC-01x", 0, 0},     {"UTC", 0, 0},
      {"UTC+", 0, 0},         {"CET-1", 0, 0},        {"", 0, 0},            {"utc-01", 0, 0},
  };
  for (const auto& c : cases) {
    std::int16_t east = 12345;
    EXPECT_EQ(kern_zone_parse(c.tz, &east), c.ok) << c.tz;
    if (c.ok) {
      EXPECT_EQ(east, c.east) << c.tz;
    }
  }
}

KernLocalTime at(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour = 0,
                 std::uint8_t minute = 0, std::uint8_t second = 0) {
  return KernLocalTime{year, month, day, 0, hour, minute, second, 0};
}

TEST(Utc, FromLocalTimeInAZone) {
  constexpr std::uint32_t d1970 = 719528;  // 1 January 1970
  const struct {
    const char* what;
    KernLocalTime local;
    std::int16_t east;
    std::uint32_t days, seconds;
  } cases[] = {
      {"the epoch", at(1970, 1, 1), 0, d1970, 0},
      {"midnight's last second", at(1970, 1, 1, 23, 59, 59), 0, d1970, 86399},
      {"midnight east: the day before", at(1970, 1, 2), 60, d1970, 23 * 3600},
      {"late west: the next day", at(1970, 1, 1, 23, 30), -60, d1970 + 1, 30 * 60},
      {"half an hour east", at(1970, 1, 1, 5, 30), 330, d1970, 0},
      {"new year west", at(1999, 12, 31, 20), -300, 730485, 3600},
      {"new year east", at(2000, 1, 1, 2), 180, 730484, 23 * 3600},
      {"a leap day", at(2000, 2, 29, 12), 0, 730485 + 59, 12 * 3600},
      {"after a leap day, west", at(2024, 2, 29, 22), -180, 739311, 3600},  // 1 March 2024, 01:00
      {"before a leap day, east", at(2024, 3, 1, 1), 120, 739310, 23 * 3600},
      {"DOS's first day", at(1980, 1, 1), 0, 723180, 0},
      {"DOS's last", at(2107, 12, 31, 23, 59, 59), 0, 769930, 86399},
      {"24 hours west", at(2026, 6, 15, 12), -1440, 740148, 12 * 3600},
  };
  for (const auto& c : cases) {
    KernUtc utc{};
    ASSERT_EQ(kern_utc_from_local(c.local, c.east, &utc), 1) << c.what;
    EXPECT_EQ(utc.days, c.days) << c.what;
    EXPECT_EQ(utc.seconds, c.seconds) << c.what;
  }
}

TEST(Utc, AgreesWithTheCLibraryOnEveryDayOfDosYears) {
  // Every day from 1980 to 2107 at two times of day and in zones both sides.
  constexpr std::int16_t zones[] = {0, 60, -60, 330, -570, 840, -720};
  for (std::uint16_t year = 1980; year <= 2107; ++year) {
    for (std::uint8_t month = 1; month <= 12; ++month) {
      for (std::uint8_t day = 1; day <= 31; ++day) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = 0;
        const std::time_t midnight = timegm(&tm);
        const bool exists = tm.tm_mday == day;  // timegm moves 31 April on to 1 May
        for (const std::uint8_t hour : {std::uint8_t{0}, std::uint8_t{23}}) {
          for (std::int16_t east : zones) {
            KernUtc utc{};
            const int ok = kern_utc_from_local(at(year, month, day, hour, 1, 2), east, &utc);
            ASSERT_EQ(ok, exists ? 1 : 0) << year << "-" << int(month) << "-" << int(day);
            if (!ok) continue;
            const std::int64_t unix_time = midnight + hour * 3600 + 62 - east * 60;
            ASSERT_EQ(utc.days, static_cast<std::uint32_t>(unix_time / 86400 + 719528))
                << year << "-" << int(month) << "-" << int(day) << " " << int(hour) << "h zone " << east;
            ASSERT_EQ(utc.seconds, static_cast<std::uint32_t>(unix_time % 86400));
          }
        }
      }
    }
  }
}

TEST(Utc, RefusesTimesThatDoNotExist) {
  const KernLocalTime cases[] = {at(2023, 2, 29), at(2100, 2, 29), at(2026, 4, 31), at(2026, 13, 1),
                                 at(2026, 0, 1),  at(2026, 1, 0),  at(2026, 1, 1, 24), at(2026, 1, 1, 0, 60),
                                 at(2026, 1, 1, 0, 0, 60), at(0, 1, 1)};
  for (const auto& c : cases) {
    KernUtc utc{1, 2};
    EXPECT_EQ(kern_utc_from_local(c, 0, &utc), 0) << c.year << "-" << int(c.month) << "-" << int(c.day);
    EXPECT_EQ(utc.days, 1u);
  }
}

TEST(Utc, NowIsTheDosClockThroughTz) {
  // 31 December 2026, 23:30:00 local time at power-on.
  constexpr std::int64_t local = 1798759800;
  const struct {
    const char* tz;  // null: not set
    int known;
    std::uint32_t days, seconds;
  } cases[] = {
      {"UTC-01:00", 1, 740346, 22 * 3600 + 1800},  // east: still 31 December in UTC
      {"UTC+01:00", 1, 740347, 1800},              // west: already 1 January 2027
      {nullptr, 0, 740346, 23 * 3600 + 1800},      // not known: taken as UTC
      {"CET-1", 0, 740346, 23 * 3600 + 1800},
  };
  for (const auto& c : cases) {
    pc_dos_env_clear();
    if (c.tz) pc_dos_env_set("TZ", c.tz);
    pc_dos_set_clock(local, 0);
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    int known = -1;
    const KernUtc utc = kern_utc_now(&known);
    EXPECT_EQ(known, c.known) << (c.tz ? c.tz : "unset");
    EXPECT_EQ(utc.days, c.days) << (c.tz ? c.tz : "unset");
    EXPECT_EQ(utc.seconds, c.seconds) << (c.tz ? c.tz : "unset");
  }
  pc_dos_env_clear();
  pc_dos_set_clock(0, 0);
}

}  // namespace
