// Byte streams: whatever arrives on the descriptor goes to the PC unchanged,
// whatever the PC sends goes out unchanged.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "host/serial/line.h"

namespace {
constexpr std::size_t HOST_STREAM_CHUNK = 4096;
constexpr int HOST_STREAM_ROUNDS = 8;  // reads or writes at most per pump, each way
constexpr std::size_t HOST_NO_WAIT = std::numeric_limits<std::size_t>::max();
}  // namespace

void host_stream_wait_on(HostLine& line, HostWait& wait) {
  line.wait_index = HOST_NO_WAIT;
  if (line.fd < 0) return;
  short events = 0;
  if (line.to_pc.size() < HOST_LINE_QUEUE) events |= POLLIN;
  if (!line.from_pc.empty()) events |= POLLOUT;
  if (events != 0) line.wait_index = host_wait_add(wait, line.fd, events);
}

void host_stream_pump(HostLine& line, const HostWait& wait, void (*on_hangup)(HostLine& line)) {
  if (line.fd < 0) return;
  const short revents = host_wait_revents(wait, line.wait_index);
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    std::uint8_t buffer[HOST_STREAM_CHUNK];
    for (int round = 0; round < HOST_STREAM_ROUNDS && line.to_pc.size() < HOST_LINE_QUEUE; ++round) {
      const std::size_t room = std::min(sizeof buffer, HOST_LINE_QUEUE - line.to_pc.size());
      const ssize_t got = read(line.fd, buffer, room);
      if (got > 0) {
        line.to_pc.insert(line.to_pc.end(), buffer, buffer + got);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      on_hangup(line);  // end of file, or the far end is gone
      line.from_pc.clear();
      return;
    }
  }
  if (revents & POLLOUT) {
    std::uint8_t buffer[HOST_STREAM_CHUNK];
    for (int round = 0; round < HOST_STREAM_ROUNDS && !line.from_pc.empty(); ++round) {
      const std::size_t count = std::min(sizeof buffer, line.from_pc.size());
      std::copy_n(line.from_pc.begin(), count, buffer);
      // A peer that has gone makes the write fail (EPIPE), never ends the program.
      const ssize_t sent = line.socket ? send(line.fd, buffer, count, MSG_NOSIGNAL) : write(line.fd, buffer, count);
      if (sent > 0) {
        line.from_pc.erase(line.from_pc.begin(), line.from_pc.begin() + sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      on_hangup(line);
      line.from_pc.clear();
      return;
    }
  }
}

void host_stream_close(HostLine& line) {
  for (int* fd : {&line.fd, &line.listen_fd, &line.held_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}
