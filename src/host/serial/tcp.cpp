// TCP byte streams, as emulators' virtual null modems use: connecting to
// HOST:PORT at start-up, or listening on a port for one peer at a time.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "host/serial/line.h"

namespace {

constexpr int HOST_TCP_CONNECT_TIMEOUT_MS = 10000;
constexpr std::size_t HOST_NO_WAIT = std::numeric_limits<std::size_t>::max();

// Readies a connected socket for host_stream_pump, which reads until EAGAIN and so needs
// O_NONBLOCK: accept4 below does not ask for it. The socket flag makes the pump use send with
// MSG_NOSIGNAL.
void host_tcp_tune(HostLine& line) {
  const int on = 1;
  setsockopt(line.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a serial line sends each byte at once
  fcntl(line.fd, F_SETFL, fcntl(line.fd, F_GETFL) | O_NONBLOCK);
  line.socket = true;
}

// The peer went away: a connected line is quiet from now on, a listening one
// waits for the next peer. The machine runs on either way.
void host_tcp_hangup(HostLine& line) {
  close(line.fd);
  // A negative fd is the whole change of state: with listen_fd still open, the next wait is for a
  // new peer; without it, nothing is waited on or pumped.
  line.fd = -1;
  const std::string where = host_endpoint_text(line.target);
  if (line.listen_fd >= 0) {
    host_line_report("COM1: the TCP peer went away; waiting for the next one on " + where.substr(7));
  } else {
    host_line_report("COM1: the TCP peer " + where.substr(4) + " went away; the line is quiet");
  }
}

void host_tcp_wait_on(HostLine& line, HostWait& wait, std::uint64_t) {
  if (line.fd < 0 && line.listen_fd >= 0) {
    line.wait_index = host_wait_add(wait, line.listen_fd, POLLIN);
    return;
  }
  host_stream_wait_on(line, wait);
}

void host_tcp_pump(HostLine& line, const HostWait& wait, std::uint64_t) {
  if (line.fd < 0 && line.listen_fd >= 0) {
    if (!(host_wait_revents(wait, line.wait_index) & POLLIN)) return;
    // The listening socket is non-blocking, so a peer that has gone again since the wait makes
    // this fail instead of stalling the machine. The line then goes on listening.
    line.fd = accept4(line.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    // The old index belongs to the listening descriptor; kept, its events would be taken for the
    // new peer's.
    line.wait_index = HOST_NO_WAIT;  // the new peer is first waited on at the next round
    if (line.fd < 0) return;
    host_tcp_tune(line);
    host_line_report("COM1: a TCP peer is connected on " + host_endpoint_text(line.target).substr(7));
    return;
  }
  host_stream_pump(line, wait, host_tcp_hangup);
}

// No deliver function: a byte stream has no packets, and the PC's bytes go out through from_pc.
constexpr HostLineOps HOST_TCP_OPS{host_tcp_wait_on, host_tcp_pump, nullptr, host_stream_close};

// On success the caller owns the list and must release it with freeaddrinfo; on failure there is
// nothing to release.
addrinfo* host_tcp_resolve(const HostEndpoint& target, bool passive, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once per type, and each would be
  // tried.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(target.name.c_str(), std::to_string(target.port).c_str(), &hints, &found);
  if (status != 0) {
    *error = "cannot find the address of " + target.name + ": " + gai_strerror(status);
    return nullptr;
  }
  return found;
}

// Connects with a time limit; -1 with errno set on failure.
int host_tcp_connect_one(const addrinfo& address) {
  // Non-blocking from the start, so that connect returns EINPROGRESS at once and the poll below
  // sets the time limit, not the kernel.
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd pending{fd, POLLOUT, 0};
    int ready = 0;
    do ready = poll(&pending, 1, HOST_TCP_CONNECT_TIMEOUT_MS);
    while (ready < 0 && errno == EINTR);
    // Stands when poll runs out of time. Otherwise SO_ERROR replaces it, with 0 for a connection
    // made or with the reason it failed: a writable socket alone does not mean success.
    int failure = ETIMEDOUT;
    socklen_t length = sizeof failure;
    if (ready > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    if (failure == 0) return fd;
    errno = failure;
  }
  // close may change errno, which the caller reads for its message.
  const int saved = errno;
  close(fd);
  errno = saved;
  return -1;
}

}  // namespace

bool host_tcp_connect_open(HostLine& line, std::string*, std::string* error) {
  addrinfo* found = host_tcp_resolve(line.target, false, error);
  if (found == nullptr) return false;
  int failure = 0;
  // Tries the addresses in the resolver's order until one connects, so fd must be negative on
  // entry. The time limit is per address: two silent ones take about 20 seconds. The error
  // reported is the last one's.
  for (const addrinfo* a = found; a != nullptr && line.fd < 0; a = a->ai_next) {
    line.fd = host_tcp_connect_one(*a);
    if (line.fd < 0) failure = errno;
  }
  freeaddrinfo(found);
  if (line.fd < 0) {
    *error = "cannot connect to " + host_endpoint_text(line.target).substr(4) + ": " + std::strerror(failure);
    return false;
  }
  host_tcp_tune(line);
  line.ops = &HOST_TCP_OPS;
  return true;
}

bool host_tcp_listen_open(HostLine& line, std::string* notice, std::string* error) {
  addrinfo* found = host_tcp_resolve(line.target, true, error);
  if (found == nullptr) return false;
  // Only the first address found is listened on.
  const addrinfo& a = *found;
  const std::string where = host_endpoint_text(line.target).substr(7);
  line.listen_fd = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  const int on = 1;
  // The chain stops at the first call that fails, which leaves that call's errno for the message.
  // SO_REUSEADDR lets a restarted program bind the port while old connections are still in
  // TIME_WAIT.
  const bool ok = line.listen_fd >= 0 &&
                  setsockopt(line.listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                  bind(line.listen_fd, a.ai_addr, a.ai_addrlen) == 0 && listen(line.listen_fd, 1) == 0;
  const int failure = errno;
  freeaddrinfo(found);
  if (!ok) {
    *error = "cannot listen on " + where + ": " + std::strerror(failure);
    host_stream_close(line);
    return false;
  }
  line.ops = &HOST_TCP_OPS;
  *notice = "COM1 waits for a TCP connection on " + where;
  return true;
}
