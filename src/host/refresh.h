// When the terminal is drawn: only after what the PC's screen shows changed
// (video memory or the cursor), and at most HOST_REFRESH_HZ times a second, so
// that serial traffic which draws nothing costs no look at the screen and a
// burst of drawing costs one look per interval.
#pragma once
#include <cstdint>

constexpr std::uint64_t HOST_REFRESH_HZ = 60;
constexpr std::uint64_t HOST_REFRESH_INTERVAL_NS = 1'000'000'000 / HOST_REFRESH_HZ;

// Whether the screen changed since it was last drawn and may be drawn at `now`.
bool host_refresh_due(std::uint64_t now);
// The earliest time the next drawing may happen; false when nothing changed.
bool host_refresh_deadline(std::uint64_t* when_ns);
// The screen was drawn at `now`: it is up to date, and the next drawing waits
// for a change and for the interval.
void host_refresh_done(std::uint64_t now);
// The next change is drawn at once (a new machine).
void host_refresh_reset();
