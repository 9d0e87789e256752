#include "e2e_net/peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "net/net.h"

namespace {

constexpr int E2E_SERVER_SECONDS = 30;  // the server gives up after this long

E2eProgram* e2e_program;

void e2e_program_offer(E2eProgram& p) {
  if (p.acked >= p.to_send.size()) return;
  const auto left = static_cast<std::uint16_t>(p.to_send.size() - p.acked);
  // The same bytes until they are acknowledged, as a retransmission needs.
  net_appdata = reinterpret_cast<std::uint8_t*>(p.to_send.data() + p.acked);
  net_send_len = std::min(left, net_conn->mss);
  // While bytes are unacknowledged the segment is already out, and its count must stay as it was,
  // since the acknowledgement adds it to `acked`. With an mss of 4, ten bytes go as 4, 4 and 2.
  if (net_conn->unacked == 0) p.in_flight = net_send_len;
}

void e2e_program_net(void* state) {
  E2eProgram& p = *static_cast<E2eProgram*>(state);
  if (net_flags & NET_F_ABORT) p.aborted = true;
  if (net_flags & NET_F_TIMEDOUT) p.timed_out = true;
  if (net_flags & (NET_F_ABORT | NET_F_TIMEDOUT)) return;
  if (net_flags & NET_F_CONNECTED) p.connected = true;
  if (net_flags & NET_F_ACKED) {
    p.acked += std::min(p.in_flight, net_ack_len);
    p.in_flight = 0;
  }
  if (net_flags & NET_F_NEWDATA) p.received.append(reinterpret_cast<const char*>(net_appdata), net_len);
  if (net_flags & NET_F_CLOSE) {
    p.closed = true;
    return;
  }
  if (p.acked == p.to_send.size() && p.received.size() >= p.expected) {
    net_flags = NET_F_CLOSE;
    return;
  }
  e2e_program_offer(p);
}

Process e2e_program_process{nullptr, 0, "End-to-end test", nullptr, nullptr};

}  // namespace

bool e2e_program_connect(E2eProgram& program, const Addr& to, std::uint16_t port) {
  e2e_program = &program;
  if (!kern_started(&e2e_program_process)) kern_start(&e2e_program_process);
  kern_current = e2e_program_process.id;
  NetConn* conn = net_connect(to.data(), port);
  if (conn == nullptr) return false;
  net_own_conn(conn, e2e_program_net, &program);
  return true;
}

E2eServer::E2eServer(const char* address, std::uint16_t port) {
  Addr where{};
  if (inet_pton(AF_INET, address, where.data()) != 1) return;
  listen_fd_ = e2e_tcp_listen(where, port);
  if (listen_fd_ >= 0) thread_ = std::thread([this] { serve(); });
}

E2eServer::~E2eServer() {
  // serve() still uses the listening socket, so the thread is joined before the close; that can
  // take until its deadline.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string E2eServer::heard() const { return done_ ? heard_ : std::string(); }

void E2eServer::serve() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(E2E_SERVER_SECONDS);
  auto left_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    // A negative time-out would make poll wait for ever, so a deadline already past counts as 0.
    return static_cast<int>(std::max<long long>(left.count(), 0));
  };
  pollfd waiting{listen_fd_, POLLIN, 0};
  if (poll(&waiting, 1, left_ms()) != 1) {
    done_ = true;
    return;
  }
  const int peer = accept(listen_fd_, nullptr, nullptr);
  std::string line;
  for (;;) {
    pollfd p{peer, POLLIN, 0};
    if (poll(&p, 1, left_ms()) != 1) break;
    char buffer[512];
    const ssize_t n = read(peer, buffer, sizeof buffer);
    if (n <= 0) break;  // the peer closed
    heard_.append(buffer, static_cast<std::size_t>(n));
    line.append(buffer, static_cast<std::size_t>(n));
    // A read can end inside a line or hold several: "a\nb" is answered with "heard: a\n", and "b"
    // waits for its newline.
    for (auto end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
      const std::string answer = E2E_ANSWER + line.substr(0, end + 1);
      if (write(peer, answer.data(), answer.size()) < 0) break;
      line.erase(0, end + 1);
    }
  }
  close(peer);
  // Set last, because heard() reads heard_ without a lock once this is true.
  done_ = true;
}
