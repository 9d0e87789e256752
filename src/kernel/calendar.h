// The date and time of day: the PC's clock as DOS gives it (local time), the
// zone from the TZ variable of the environment, and the two together as UTC
// in the form a certificate's validity is checked against.
#pragma once
#include <cstdint>

struct KernLocalTime {
  std::uint16_t year;
  std::uint8_t month, day, weekday, hour, minute, second, hundredths;
};

// The DOS date and time, read so that a midnight between the two reads is
// not taken half before and half after.
KernLocalTime kern_local_time();

// A zone in TZ's form "UTC" sign hh[:mm]: the POSIX sign counts hours west,
// so "UTC-01:00" is one hour east of UTC. Gives the minutes east of UTC; 0
// (text in another form) or 1.
int kern_zone_parse(const char* tz, std::int16_t* east_minutes);
// The same for the TZ variable; 0 when it is missing or in another form.
int kern_zone(std::int16_t* east_minutes);

// UTC as BearSSL's certificate checker takes it: days since 1 January of the
// year 0 of the Gregorian calendar (counted back past its start), and
// seconds into the day.
struct KernUtc {
  std::uint32_t days;
  std::uint32_t seconds;
};

// A local date and time `east_minutes` east of UTC as UTC; 0 for a date or
// time that does not exist (31 April, 29 February 2100, 24:00, the year 0),
// 1 otherwise.
int kern_utc_from_local(const KernLocalTime& local, std::int16_t east_minutes, KernUtc* utc);
// Now, from the DOS clock through TZ; a zone not known is taken as UTC itself
// (*zone_known then 0): a few hours do not change a certificate's verdict.
KernUtc kern_utc_now(int* zone_known);
