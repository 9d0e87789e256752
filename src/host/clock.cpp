/*
 * Gives the time in nanoseconds since a chosen zero, with one flag deciding whether the system's
 * monotonic clock or a counter moved by hand supplies it.
 */
#include "host/clock.h"

#include <time.h>

#include "pc/timer.h"

namespace {

bool host_clock_manual;
std::uint64_t host_clock_origin;  // monotonic time at the start
std::uint64_t host_clock_manual_now;

std::uint64_t host_clock_monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

void host_clock_start() {
  host_clock_manual = false;
  host_clock_origin = host_clock_monotonic();
}

void host_clock_use_manual() {
  host_clock_manual = true;
  host_clock_manual_now = 0;
}

void host_clock_advance(std::uint64_t nanoseconds) { host_clock_manual_now += nanoseconds; }

std::uint64_t host_clock_now() {
  if (host_clock_manual) return host_clock_manual_now;
  return host_clock_monotonic() - host_clock_origin;
}

// The ticks are worked out from the whole elapsed time, not added one by one, so a late call loses
// none.
void host_clock_update_timer() { pc_timer_set(pc_timer_ticks_in(host_clock_now())); }
