#include "kernel/calendar.h"

#include "kernel/environment.h"
#include "pc/dos.h"

namespace {

constexpr std::uint8_t KERN_TZ_SIZE = 16;
constexpr std::int32_t KERN_DAY_SECONDS = 86400;
// 1 January 1970 counted from 1 January of the year 0.
constexpr std::uint32_t KERN_DAYS_TO_1970 = 719528;

bool kern_digits(const char* text, std::uint8_t count, std::uint16_t* value) {
  *value = 0;
  for (std::uint8_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = static_cast<std::uint16_t>(*value * 10 + (text[i] - '0'));
  }
  return true;
}

bool kern_leap(std::uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::uint8_t kern_month_days(std::uint16_t year, std::uint8_t month) {
  constexpr std::uint8_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return static_cast<std::uint8_t>(days[month - 1] + (month == 2 && kern_leap(year) ? 1 : 0));
}

// Days from 1 January of the year 0 to the date: the year counted from March,
// so that the leap day falls at the end of it, in whole 400-year cycles of
// 146097 days and the years, months and days within.
std::uint32_t kern_days(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  const std::uint32_t y = year - (month <= 2 ? 1u : 0u) + 400;  // one cycle up, so that year 0 stays positive
  const std::uint32_t cycle = y / 400;
  const std::uint32_t year_of_cycle = y % 400;
  const std::uint32_t march_month = month > 2 ? month - 3u : month + 9u;
  const std::uint32_t day_of_year = (153 * march_month + 2) / 5 + day - 1;
  const std::uint32_t day_of_cycle = year_of_cycle * 365 + year_of_cycle / 4 - year_of_cycle / 100 + day_of_year;
  // 1 March of the year 0 is day 60 (the year 0 is a leap year); one cycle back down.
  return cycle * 146097 + day_of_cycle + 60 - 146097;
}

}  // namespace

KernLocalTime kern_local_time() {
  KernLocalTime clock{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    PcRegs date{};
    date.ax = pc_word(PC_DOS_GET_DATE, 0);
    pc_int(PC_INT_DOS, date);
    PcRegs time{};
    time.ax = pc_word(PC_DOS_GET_TIME, 0);
    pc_int(PC_INT_DOS, time);
    clock.year = date.cx;
    clock.month = pc_high(date.dx);
    clock.day = pc_low(date.dx);
    clock.weekday = pc_low(date.ax);
    clock.hour = pc_high(time.cx);
    clock.minute = pc_low(time.cx);
    clock.second = pc_high(time.dx);
    clock.hundredths = pc_low(time.dx);
    // When the date has moved on meanwhile (the time just passed midnight),
    // both are read again.
    PcRegs again{};
    again.ax = pc_word(PC_DOS_GET_DATE, 0);
    pc_int(PC_INT_DOS, again);
    if (again.dx == date.dx && again.cx == date.cx) break;
  }
  return clock;
}

int kern_zone_parse(const char* tz, std::int16_t* east_minutes) {
  std::uint16_t hours = 0, minutes = 0;
  if (tz[0] != 'U' || tz[1] != 'T' || tz[2] != 'C') return 0;
  const char sign = tz[3];
  if ((sign != '+' && sign != '-') || !kern_digits(tz + 4, 2, &hours) || hours > 24) return 0;
  if (tz[6] == ':') {
    if (!kern_digits(tz + 7, 2, &minutes) || minutes >= 60 || tz[9] != '\0') return 0;
  } else if (tz[6] != '\0') {
    return 0;
  }
  const auto west = static_cast<std::int16_t>(hours * 60 + minutes);
  *east_minutes = static_cast<std::int16_t>(sign == '+' ? -west : west);
  return 1;
}

int kern_zone(std::int16_t* east_minutes) {
  char tz[KERN_TZ_SIZE];
  return kern_getenv("TZ", tz, sizeof tz) == 1 && kern_zone_parse(tz, east_minutes);
}

int kern_utc_from_local(const KernLocalTime& local, std::int16_t east_minutes, KernUtc* utc) {
  if (local.year < 1 || local.month < 1 || local.month > 12 || local.day < 1 || local.day > kern_month_days(local.year, local.month)) {
    return 0;
  }
  if (local.hour > 23 || local.minute > 59 || local.second > 59) return 0;
  std::uint32_t days = kern_days(local.year, local.month, local.day);
  // At most a day either way: the zone is within 24 hours and 59 minutes.
  std::int32_t seconds = local.hour * 3600 + local.minute * 60 + local.second - east_minutes * 60;
  while (seconds < 0) {
    seconds += KERN_DAY_SECONDS;
    --days;
  }
  while (seconds >= KERN_DAY_SECONDS) {
    seconds -= KERN_DAY_SECONDS;
    ++days;
  }
  utc->days = days;
  utc->seconds = static_cast<std::uint32_t>(seconds);
  return 1;
}

KernUtc kern_utc_now(int* zone_known) {
  std::int16_t east = 0;
  *zone_known = kern_zone(&east);
  if (!*zone_known) east = 0;
  KernUtc utc{KERN_DAYS_TO_1970, 0};
  kern_utc_from_local(kern_local_time(), east, &utc);
  return utc;
}
