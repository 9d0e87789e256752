// What DOS would have set up before the program starts: the time of day and
// the environment's variables that come from the host (the time zone).
#pragma once
#include <cstdint>
#include <string>

// The machine's clock starts now (call right after host_clock_start): the DOS
// date and time services give the host's local time from here on, and TZ says
// the zone in the POSIX form ("UTC-01:00" is an hour east of UTC).
void host_dos_setup();

// "UTC" and the POSIX offset for a zone `seconds_east` of UTC.
std::string host_dos_tz(long seconds_east);
