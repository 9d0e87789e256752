#include "metal/rtc.h"

namespace {

constexpr std::int64_t METAL_RTC_FALLBACK = 315532800;  // 1980-01-01 00:00

std::uint8_t metal_rtc_value(const MetalRtcReading& reading, std::uint8_t raw) {
  if (reading.status_b & METAL_RTC_BINARY) return raw;
  return static_cast<std::uint8_t>((raw >> 4) * 10 + (raw & 0x0F));
}

// Days from 1970-01-01 to the civil date (the proleptic Gregorian calendar).
std::int64_t metal_rtc_days(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::int64_t metal_rtc_seconds(const MetalRtcReading& reading) {
  const std::uint8_t second = metal_rtc_value(reading, reading.second);
  const std::uint8_t minute = metal_rtc_value(reading, reading.minute);
  std::uint8_t hour = metal_rtc_value(reading, static_cast<std::uint8_t>(reading.hour & ~METAL_RTC_PM));
  if (!(reading.status_b & METAL_RTC_24_HOUR)) {
    // 12-hour clock: 12 AM is midnight, 12 PM noon.
    if (hour == 12) hour = 0;
    if (reading.hour & METAL_RTC_PM) hour = static_cast<std::uint8_t>(hour + 12);
  }
  const std::uint8_t day = metal_rtc_value(reading, reading.day);
  const std::uint8_t month = metal_rtc_value(reading, reading.month);
  const std::uint8_t year = metal_rtc_value(reading, reading.year);
  std::int64_t full_year = year < 80 ? 2000 + year : 1900 + year;
  const std::uint8_t century = metal_rtc_value(reading, reading.century);
  if (century >= 19 && century <= 99) full_year = century * 100 + year;
  if (second > 59 || minute > 59 || hour > 23 || day < 1 || day > 31 || month < 1 || month > 12 || year > 99)
    return METAL_RTC_FALLBACK;
  const std::int64_t seconds = metal_rtc_days(full_year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds < METAL_RTC_FALLBACK ? METAL_RTC_FALLBACK : seconds;
}
