// The CMOS real-time clock: its registers as read, and the local time they
// hold in seconds since 1970-01-01 of the local calendar (a PC's clock keeps
// local time), for the DOS date and time services.
#pragma once
#include <cstdint>

struct MetalRtcReading {
  std::uint8_t second, minute, hour, day, month, year;
  std::uint8_t century;   // register 0x32; 0 when the machine keeps none
  std::uint8_t status_b;  // 0x04: binary, not BCD; 0x02: 24-hour, not 12-hour
};

constexpr std::uint8_t METAL_RTC_BINARY = 0x04;
constexpr std::uint8_t METAL_RTC_24_HOUR = 0x02;
constexpr std::uint8_t METAL_RTC_PM = 0x80;  // in the hour register of a 12-hour clock

// Seconds since 1970-01-01 00:00 of what the registers hold; a value out of
// range (a clock never set) gives 1980-01-01, the oldest date DOS knows.
std::int64_t metal_rtc_seconds(const MetalRtcReading& reading);

// Reads the chip, waiting out an update in progress (the real PC only).
MetalRtcReading metal_rtc_read();
