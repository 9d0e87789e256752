/*
 * Joins the UART's byte callbacks to whichever endpoint was opened, through that endpoint's
 * HostLineOps table. Bytes for the PC wait in to_pc until the UART takes them; bytes from the PC
 * are queued for a stream or gathered into SLIP frames for a packet kind. Each round runs in a
 * fixed order: wait_on fills a HostWait, poll sleeps on it, and pump moves what is ready.
 */
#include "host/serial/line.h"

#include <time.h>

namespace {

void (*host_line_reporter)(const std::string& text);

bool host_line_to_pc(void* context, std::uint8_t* byte) {
  auto& line = *static_cast<HostLine*>(context);
  if (line.to_pc.empty()) return false;
  *byte = line.to_pc.front();
  line.to_pc.pop_front();
  return true;
}

// True means the byte was taken, false that it must be offered again. Packet kinds always take it,
// and a frame that has become complete is delivered within this call.
bool host_line_from_pc(void* context, std::uint8_t byte) {
  auto& line = *static_cast<HostLine*>(context);
  if (line.ops->deliver) {
    if (host_slip_take(line.decoder, byte)) line.ops->deliver(line, line.decoder.frame, line.decoder.length);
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

// Holds a plain pointer to the line, so the line must stay in place until the UART is detached.
PcSerialEndpoint host_line_endpoint(HostLine& line) { return PcSerialEndpoint{host_line_to_pc, host_line_from_pc, &line}; }

bool host_line_queue_packet(HostLine& line, const std::uint8_t* packet, std::size_t length) {
  // In the worst case SLIP doubles each byte and adds an end mark on both sides: a 576-byte packet
  // needs 2 * 576 + 2 = 1154 free places. Checking this beforehand means a frame is queued whole
  // or not at all.
  if (length == 0 || length > HOST_SLIP_MTU || line.to_pc.size() + 2 * length + 2 > HOST_LINE_QUEUE) {
    ++line.packets_dropped;
    return false;
  }
  host_slip_encode(packet, length, line.to_pc);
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
