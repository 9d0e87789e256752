/*
 * Sets the DOS clock and TZ from a single local time reading, so that both use the same offset.
 */
#include "host/dos_setup.h"

#include <time.h>

#include <cstdio>

#include "pc/dos.h"

// POSIX counts west as positive, so the sign turns round: 3600 gives "UTC-01:00" and -12600 gives
// "UTC+03:30".
std::string host_dos_tz(long seconds_east) {
  const long west = -seconds_east;
  const long magnitude = (west < 0 ? -west : west) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02ld:%02ld", west < 0 ? '-' : '+', magnitude / 60 % 100, magnitude % 60);
  return text;
}

void host_dos_setup() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  pc_dos_set_clock(static_cast<std::int64_t>(now.tv_sec) + local.tm_gmtoff, static_cast<std::uint32_t>(now.tv_nsec));
  pc_dos_env_set("TZ", host_dos_tz(local.tm_gmtoff).c_str());
}
