#include "host/serial/bridge.h"

#include <poll.h>
#include <time.h>

#include "host/clock.h"
#include "pc/board.h"
#include "pc/serial_chips.h"
#include "pc/uart.h"

namespace {

constexpr std::uint64_t HOST_BRIDGE_BITS_PER_BYTE = 10;  // start bit, 8 data bits, stop bit
constexpr std::uint64_t HOST_NS_PER_S = 1'000'000'000;

// The device endpoint takes its speed from the machine's COM1 as the system
// programs it: the bridge programs it so, 8N1 at `baud`.
void host_bridge_program_uart(std::uint32_t baud) {
  pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
  PcUart* uart = pc_uart_at(PC_COM1_BASE);
  const std::uint32_t divisor = PC_UART_CLOCK_BAUD / (baud == 0 ? HOST_BRIDGE_LINE_BAUD : baud);
  pc_uart_write(*uart, PC_UART_LCR, PC_UART_LCR_DLAB | PC_UART_LCR_WORD);
  pc_uart_write(*uart, PC_UART_DATA, static_cast<std::uint8_t>(divisor & 0xFF));
  pc_uart_write(*uart, PC_UART_IER, static_cast<std::uint8_t>(divisor >> 8));
  pc_uart_write(*uart, PC_UART_LCR, PC_UART_LCR_WORD);
}

// Whether a paced direction may send a byte now. A direction that fell
// quiet (more than a byte's time behind) starts its pacing afresh, so a
// pause earns no burst.
bool host_bridge_may_send(const HostBridge& bridge, HostBridgePace& pace, std::uint64_t now) {
  if (bridge.baud == 0) return true;
  if (host_bridge_next_byte_ns(pace.from_ns, pace.bytes + 1, bridge.baud) < now) {
    pace.from_ns = now;
    pace.bytes = 0;
  }
  return host_bridge_next_byte_ns(pace.from_ns, pace.bytes, bridge.baud) <= now;
}

// The PC's bytes go to the packet endpoint, which takes every one.
void host_bridge_from_pc(HostBridge& bridge, std::uint64_t now) {
  const PcSerialEndpoint pc = host_line_endpoint(*bridge.line);
  const PcSerialEndpoint net = host_line_endpoint(*bridge.net);
  std::uint8_t byte = 0;
  while (host_bridge_may_send(bridge, bridge.from_pc_pace, now) && pc.to_pc(pc.context, &byte)) {
    net.from_pc(net.context, byte);
    ++bridge.from_pc_pace.bytes;
    ++bridge.from_pc_total;
  }
}

// The packet endpoint's frames go to the PC while the stream has room.
void host_bridge_to_pc(HostBridge& bridge, std::uint64_t now) {
  const PcSerialEndpoint pc = host_line_endpoint(*bridge.line);
  const PcSerialEndpoint net = host_line_endpoint(*bridge.net);
  while (net.to_pc_waiting(net.context) > 0 && host_bridge_may_send(bridge, bridge.to_pc_pace, now)) {
    if (bridge.line->from_pc.size() >= HOST_LINE_QUEUE) break;  // the stream is behind: the packets wait
    std::uint8_t byte = 0;
    if (!net.to_pc(net.context, &byte)) break;
    if (!pc.from_pc(pc.context, byte)) break;  // cannot happen below the queue's size
    ++bridge.to_pc_pace.bytes;
    ++bridge.to_pc_total;
  }
}

}  // namespace

std::uint64_t host_bridge_next_byte_ns(std::uint64_t paced_from_ns, std::uint64_t paced_bytes, std::uint32_t baud) {
  return paced_from_ns + paced_bytes * HOST_BRIDGE_BITS_PER_BYTE * HOST_NS_PER_S / baud;
}

bool host_bridge_open(HostBridge& bridge, const HostEndpoint& line, const HostEndpoint& net, std::uint32_t baud,
                      std::string* notice, std::string* error) {
  if (net.kind != HostEndpointKind::user && net.kind != HostEndpointKind::tun) {
    *error = "the network side must be user or tun:NAME";
    return false;
  }
  if (line.kind == HostEndpointKind::user || line.kind == HostEndpointKind::tun) {
    *error = "the line side must be a byte stream: listen:PORT, tcp:HOST:PORT, pty or /dev/PATH";
    return false;
  }
  host_clock_start();
  host_bridge_program_uart(baud);
  std::string line_notice, net_notice;
  bridge.line = host_line_open(line, &line_notice, error);
  if (!bridge.line) return false;
  bridge.net = host_line_open(net, &net_notice, error);
  if (!bridge.net) {
    bridge.line.reset();
    return false;
  }
  *notice = line_notice;
  if (!net_notice.empty()) *notice += (notice->empty() ? "" : "; ") + net_notice;
  bridge.baud = baud;
  bridge.to_pc_pace = HostBridgePace{host_clock_now(), 0};
  bridge.from_pc_pace = bridge.to_pc_pace;
  return true;
}

void host_bridge_run(HostBridge& bridge, std::uint64_t timeout_ns) {
  std::uint64_t now = host_clock_now();
  host_bridge_from_pc(bridge, now);
  host_bridge_to_pc(bridge, now);
  HostWait wait;
  bridge.line->ops->wait_on(*bridge.line, wait, now);
  bridge.net->ops->wait_on(*bridge.net, wait, now);
  if (bridge.baud != 0 && !bridge.net->to_pc.empty() && bridge.line->from_pc.size() < HOST_LINE_QUEUE)
    host_wait_until(wait, host_bridge_next_byte_ns(bridge.to_pc_pace.from_ns, bridge.to_pc_pace.bytes, bridge.baud));
  if (bridge.baud != 0 && !bridge.line->to_pc.empty())
    host_wait_until(wait, host_bridge_next_byte_ns(bridge.from_pc_pace.from_ns, bridge.from_pc_pace.bytes, bridge.baud));
  if (wait.has_deadline) {
    const std::uint64_t until = wait.deadline_ns > now ? wait.deadline_ns - now : 0;
    if (until < timeout_ns) timeout_ns = until;
  }
  const timespec timeout{static_cast<time_t>(timeout_ns / HOST_NS_PER_S), static_cast<long>(timeout_ns % HOST_NS_PER_S)};
  wait.failed = ppoll(wait.fds.data(), wait.fds.size(), &timeout, nullptr) < 0;
  now = host_clock_now();
  bridge.line->ops->pump(*bridge.line, wait, now);
  bridge.net->ops->pump(*bridge.net, wait, now);
  host_bridge_from_pc(bridge, now);
  host_bridge_to_pc(bridge, now);
}
