// The host's side of a real serial line: a byte stream from a PC (QEMU's or
// DOSBox's COM1 over TCP, a pseudo-terminal, a real serial device) joined to
// a packet endpoint (user-mode networking or a TUN device), which unpacks the
// PC's SLIP frames and frames the packets for it. The program pelorax-bridge
// is this and its command line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/serial/line.h"

// The speed the system sets its line to (8N1): the bridge's pacing unless it
// is told otherwise, and a serial device's speed when the pacing is off.
constexpr std::uint32_t HOST_BRIDGE_LINE_BAUD = 9600;

// One direction's pacing: when its current run of bytes began, and how many
// have gone since.
struct HostBridgePace {
  std::uint64_t from_ns = 0;
  std::uint64_t bytes = 0;
};

struct HostBridge {
  std::unique_ptr<HostLine> line;  // the byte stream to the PC
  std::unique_ptr<HostLine> net;   // the packet endpoint
  // Bytes go each way no faster than a wire at this speed (8N1: ten bits a
  // byte) would carry them; 0: as fast as the ends take them. An emulated
  // UART sends and takes bytes at any speed, so the pacing is the line's.
  std::uint32_t baud = 0;
  HostBridgePace to_pc_pace;
  HostBridgePace from_pc_pace;
  std::uint64_t to_pc_total = 0;
  std::uint64_t from_pc_total = 0;
};

// Opens both ends. A device takes `baud` (or HOST_BRIDGE_LINE_BAUD when it is
// 0) and 8N1.
// False with a message in *error; *notice receives what the user must be
// told (the port listened on, a pty's path), or stays empty.
bool host_bridge_open(HostBridge& bridge, const HostEndpoint& line, const HostEndpoint& net, std::uint32_t baud,
                      std::string* notice, std::string* error);

// One round: moves what each end has for the other, waits at most
// `timeout_ns` for either end (or for the next paced byte's time), and lets
// both move what became ready.
void host_bridge_run(HostBridge& bridge, std::uint64_t timeout_ns);

// When the next byte towards the PC may go, on the host clock, for a bridge
// that has sent `paced_bytes` since `paced_from_ns` at `baud`.
std::uint64_t host_bridge_next_byte_ns(std::uint64_t paced_from_ns, std::uint64_t paced_bytes, std::uint32_t baud);
