#include "host/refresh.h"

#include "pc/memory.h"

namespace {

bool host_refresh_drawn;         // the screen has been drawn since the reset
std::uint32_t host_refresh_seen;  // pc_display_changes at the last drawing
std::uint64_t host_refresh_at;   // when it was drawn

bool host_refresh_changed() { return !host_refresh_drawn || pc_display_changes() != host_refresh_seen; }

std::uint64_t host_refresh_earliest() { return host_refresh_drawn ? host_refresh_at + HOST_REFRESH_INTERVAL_NS : 0; }

}  // namespace

bool host_refresh_due(std::uint64_t now) { return host_refresh_changed() && now >= host_refresh_earliest(); }

bool host_refresh_deadline(std::uint64_t* when_ns) {
  if (!host_refresh_changed()) return false;
  *when_ns = host_refresh_earliest();
  return true;
}

void host_refresh_done(std::uint64_t now) {
  host_refresh_drawn = true;
  host_refresh_seen = pc_display_changes();
  host_refresh_at = now;
}

void host_refresh_reset() { host_refresh_drawn = false; }
