#include "host/serial/com1.h"

namespace {

constexpr std::uint64_t HOST_COM1_LOOK_INTERVAL_NS = 1'000'000;

std::unique_ptr<HostLine> host_com1_line;
std::uint64_t host_com1_next_look;

}  // namespace

bool host_com1_open(const HostEndpoint& target, std::uint8_t speed, std::string* notice, std::string* error) {
  host_com1_close();
  std::unique_ptr<HostLine> line = host_line_open(target, notice, error);
  if (!line) return false;
  if (!pc_serial_attach(HOST_COM1_BASE, host_line_endpoint(*line), speed)) {
    *error = "the machine has no UART at COM1";
    host_line_close(*line);
    return false;
  }
  host_com1_line = std::move(line);
  host_com1_next_look = 0;
  return true;
}

void host_com1_close() {
  if (!host_com1_line) return;
  pc_serial_detach(HOST_COM1_BASE);
  host_line_close(*host_com1_line);
  host_com1_line.reset();
}

HostLine* host_com1() { return host_com1_line.get(); }

// The line first catches up with what its endpoint had before, then the
// endpoint is looked at: so a byte that came meanwhile is dated from now,
// not from a byte that ended while the host was away.
void host_com1_service(std::uint64_t now, bool force) {
  if (!host_com1_line) return;
  pc_serial_run(now);
  if (force || now >= host_com1_next_look) {
    host_line_wait_and_pump(*host_com1_line, 0, now);
    host_com1_next_look = now + HOST_COM1_LOOK_INTERVAL_NS;
    pc_serial_run(now);
  }
}

void host_com1_wait_on(HostWait& wait, std::uint64_t now) {
  if (!host_com1_line) return;
  host_com1_line->ops->wait_on(*host_com1_line, wait, now);
  std::uint64_t when = 0;
  if (pc_serial_deadline(&when)) host_wait_until(wait, when);
}

void host_com1_after_wait(const HostWait& wait, std::uint64_t now) {
  if (!host_com1_line) return;
  pc_serial_run(now);
  host_com1_line->ops->pump(*host_com1_line, wait, now);
  host_com1_next_look = now + HOST_COM1_LOOK_INTERVAL_NS;
  pc_serial_run(now);
}
