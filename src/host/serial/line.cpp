#include "host/serial/line.h"

#include <time.h>

namespace {

void (*host_line_reporter)(const std::string& text);

bool host_line_to_pc(void* context, std::uint8_t* byte) {
  auto& line = *static_cast<HostLine*>(context);
  if (line.to_pc.empty()) return false;
  *byte = line.to_pc.front();
  line.to_pc.pop_front();
  if (!line.to_pc_frames.empty() && ++line.to_pc_frame_taken == line.to_pc_frames.front()) {
    line.to_pc_frames.pop_front();
    line.to_pc_frame_taken = 0;
  }
  return true;
}

std::size_t host_line_to_pc_waiting(void* context) { return static_cast<HostLine*>(context)->to_pc.size(); }

// A frame from the PC: compressed headers restored (a PC that sends them
// takes them too), anything else as it is.
void host_line_deliver_frame(HostLine& line) {
  const std::uint8_t* frame = line.decoder.frame;
  const std::size_t length = line.decoder.length;
  const bool vj = (frame[0] & CSLIP_TYPE_COMPRESSED_TCP) != 0 || (frame[0] & 0xF0) == CSLIP_TYPE_UNCOMPRESSED_TCP;
  if (!vj) {
    line.ops->deliver(line, frame, length);
    return;
  }
  line.cslip = true;
  static std::uint8_t packet[HOST_SLIP_MTU];
  const std::uint16_t n = cslip_uncompress(line.vj_in, frame, static_cast<std::uint16_t>(length), packet, sizeof packet);
  if (n != 0) line.ops->deliver(line, packet, n);
}

bool host_line_from_pc(void* context, std::uint8_t byte) {
  auto& line = *static_cast<HostLine*>(context);
  if (line.ops->deliver) {
    if (host_slip_take(line.decoder, byte)) host_line_deliver_frame(line);
    if (line.decoder.overlong) cslip_toss(line.vj_in);
    return true;
  }
  // Nobody at the far end: the bytes go nowhere, as on a cable left unplugged.
  if (line.fd < 0) return true;
  if (line.from_pc.size() >= HOST_LINE_QUEUE) return false;  // the line holds the byte until there is room
  line.from_pc.push_back(byte);
  return true;
}

}  // namespace

void host_line_set_reporter(void (*report)(const std::string& text)) { host_line_reporter = report; }

void host_line_report(const std::string& text) {
  if (host_line_reporter != nullptr) host_line_reporter(text);
}

std::size_t host_wait_add(HostWait& wait, int fd, short events) {
  wait.fds.push_back(pollfd{fd, events, 0});
  return wait.fds.size() - 1;
}

void host_wait_until(HostWait& wait, std::uint64_t when_ns) {
  // The flag is tested first because deadline_ns starts at 0, which would otherwise pass for the
  // earliest time.
  if (!wait.has_deadline || when_ns < wait.deadline_ns) wait.deadline_ns = when_ns;
  wait.has_deadline = true;
}

short host_wait_revents(const HostWait& wait, std::size_t index) {
  // After a failed poll the revents hold no results, so they are reported as none.
  if (wait.failed || index >= wait.fds.size()) return 0;
  return wait.fds[index].revents;
}

std::unique_ptr<HostLine> host_line_open(const HostEndpoint& target, std::string* notice, std::string* error) {
  auto line = std::make_unique<HostLine>();
  line->target = target;
  cslip_compressor_init(line->vj_out);
  cslip_decompressor_init(line->vj_in);
  notice->clear();
  bool opened = false;
  switch (target.kind) {
    case HostEndpointKind::user: opened = host_user_open(*line, notice, error); break;
    case HostEndpointKind::tun: opened = host_tun_open(*line, notice, error); break;
    case HostEndpointKind::pty: opened = host_pty_open(*line, notice, error); break;
    case HostEndpointKind::device: opened = host_device_open(*line, notice, error); break;
    case HostEndpointKind::tcp_connect: opened = host_tcp_connect_open(*line, notice, error); break;
    case HostEndpointKind::tcp_listen: opened = host_tcp_listen_open(*line, notice, error); break;
  }
  if (!opened) return nullptr;
  return line;
}

HostLine::~HostLine() { host_line_close(*this); }

void host_line_close(HostLine& line) {
  if (line.ops && line.ops->close) line.ops->close(line);
  // Makes a second close harmless: host_com1_close closes the line, and the destructor then does
  // so again. The line cannot be pumped after this, since ops is null.
  line.ops = nullptr;
}

PcSerialEndpoint host_line_endpoint(HostLine& line) {
  return PcSerialEndpoint{host_line_to_pc, host_line_from_pc, &line, host_line_to_pc_waiting};
}

bool host_line_queue_packet(HostLine& line, const std::uint8_t* packet, std::size_t length) {
  const std::size_t before = line.to_pc.size();
  if (length == 0 || length > HOST_SLIP_MTU || line.to_pc_frames.size() >= HOST_LINE_PACKET_FRAMES) {
    ++line.packets_dropped;
    return false;
  }
  if (line.cslip && length >= CSLIP_HEADERS) {
    // Headers are compressed only for a frame sure to be queued: one dropped
    // after its compression would leave the PC's slot behind ours.
    if (before > 0 && before + 2 * length + 2 > HOST_LINE_PACKET_BYTES) {
      ++line.packets_dropped;
      return false;
    }
    std::uint8_t head[CSLIP_HEADERS];
    const std::uint16_t n = cslip_compress(line.vj_out, packet, static_cast<std::uint16_t>(length),
                                           static_cast<std::uint16_t>(length), head);
    if (n != 0) {
      std::uint8_t frame[HOST_SLIP_MTU];
      for (std::uint16_t i = 0; i < n; ++i) frame[i] = head[i];
      for (std::size_t i = CSLIP_HEADERS; i < length; ++i) frame[n + i - CSLIP_HEADERS] = packet[i];
      host_slip_encode(frame, n + length - CSLIP_HEADERS, line.to_pc);
      line.to_pc_frames.push_back(line.to_pc.size() - before);
      return true;
    }
  }
  host_slip_encode(packet, length, line.to_pc);
  if (before > 0 && line.to_pc.size() > HOST_LINE_PACKET_BYTES) {
    line.to_pc.resize(before);
    ++line.packets_dropped;
    return false;
  }
  line.to_pc_frames.push_back(line.to_pc.size() - before);
  return true;
}

void host_line_wait_and_pump(HostLine& line, std::uint64_t timeout_ns, std::uint64_t now) {
  HostWait wait;
  line.ops->wait_on(line, wait, now);
  if (wait.has_deadline) {
    // A deadline already past gives 0 rather than wrapping round; with 5 ms allowed and a deadline
    // 2 ms away, the wait is 2 ms.
    const std::uint64_t until = wait.deadline_ns > now ? wait.deadline_ns - now : 0;
    if (until < timeout_ns) timeout_ns = until;
  }
  // The nanoseconds part must stay below one second: 1,500,000,000 becomes 1 s and 500,000,000 ns.
  const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                         static_cast<long>(timeout_ns % 1'000'000'000)};
  if (!wait.fds.empty() || timeout_ns > 0) {
    wait.failed = ppoll(wait.fds.data(), wait.fds.size(), &timeout, nullptr) < 0;
  }
  // Runs even when nothing is ready or the poll failed, so that work due by time still gets its
  // turn. `now` is the time from before the wait.
  line.ops->pump(line, wait, now);
}
