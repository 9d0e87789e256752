// Connections opened to the system: a program on the system listens on a
// port through net_listen, and clients in the namespace connect to it; a port
// nobody registered refuses them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "kernel/kernel.h"
#include "net/net.h"

namespace {

constexpr std::uint16_t E2E_LISTEN_PORT = 2323;
constexpr std::uint8_t E2E_ECHO_CONNS = 2;
constexpr int E2E_CLIENT_SECONDS = 20;  // each socket call of a client gives up after this long

// The program on the system: it sends back what each peer sends it, one
// segment in flight per connection, and lets the peer close.
struct EchoConn {
  Bytes pending;  // heard; sent back up to `acked`
  std::size_t acked = 0;
  std::uint16_t in_flight = 0;
  bool closed = false, aborted = false;
};

EchoConn echo_conns[E2E_ECHO_CONNS];
std::uint8_t echo_claimed;
int echo_strays;  // reports that came without the state the program gave

void echo_net(void* state) {
  auto* c = static_cast<EchoConn*>(state);
  if (net_flags & NET_F_CONNECTED) {
    // A passive open reaches the program with whatever state the record held
    // before: it claims the connection with its own.
    if (echo_claimed == E2E_ECHO_CONNS) {
      net_flags = NET_F_ABORT;
      return;
    }
    c = &echo_conns[echo_claimed++];
    net_own_conn(net_conn, echo_net, c);
  }
  if (c == nullptr || c < echo_conns || c >= echo_conns + E2E_ECHO_CONNS) {
    ++echo_strays;
    return;
  }
  if (net_flags & NET_F_ABORT) c->aborted = true;
  if (net_flags & NET_F_CLOSE) c->closed = true;
  if (net_flags & (NET_F_ABORT | NET_F_CLOSE | NET_F_TIMEDOUT)) return;
  if (net_flags & NET_F_ACKED) {
    c->acked += std::min(c->in_flight, net_ack_len);
    c->in_flight = 0;
  }
  if ((net_flags & NET_F_NEWDATA) && net_len != 0)
    c->pending.insert(c->pending.end(), net_appdata, net_appdata + net_len);
  if (c->acked >= c->pending.size()) return;
  net_appdata = c->pending.data() + c->acked;
  net_send_len = static_cast<std::uint16_t>(std::min<std::size_t>(c->pending.size() - c->acked, net_conn->mss));
  if (net_conn->unacked == 0) c->in_flight = net_send_len;
}

Process echo_process{nullptr, 0, "End-to-end echo", nullptr, nullptr};

// Starts the program afresh on a system just booted.
void echo_listen(std::uint16_t port) {
  for (EchoConn& c : echo_conns) c = EchoConn{};
  echo_claimed = 0;
  echo_strays = 0;
  kern_start(&echo_process);
  net_listen(port, echo_net);
}

// A client in the namespace, in a thread of its own: it connects to the
// system, sends everything, reads as much back and closes.
struct KernelClient {
  Bytes to_send, received;
  int connect_error = -1;
  std::atomic<bool> done{false};
  std::thread thread;

  void start(std::uint16_t port) {
    thread = std::thread([this, port] { run(port); });
  }
  ~KernelClient() {
    if (thread.joinable()) thread.join();
  }

  void run(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{E2E_CLIENT_SECONDS, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);  // also bounds connect
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr, E2E_SYSTEM.data(), 4);
    connect_error = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 ? 0 : errno;
    for (std::size_t sent = 0; connect_error == 0 && sent < to_send.size();) {
      const ssize_t n = send(fd, to_send.data() + sent, to_send.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    while (connect_error == 0 && received.size() < to_send.size()) {
      std::uint8_t buffer[1024];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      received.insert(received.end(), buffer, buffer + n);
    }
    close(fd);
    done = true;
  }
};

// Two clients at once, each with a few kilobytes: every connection reaches
// the registered program with its own state and carries its own bytes.
TEST(E2eListen, KernelClientsTalkWithAProgramOnARegisteredPort) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  echo_listen(E2E_LISTEN_PORT);
  KernelClient clients[E2E_ECHO_CONNS];
  for (std::uint8_t i = 0; i < E2E_ECHO_CONNS; ++i) {
    clients[i].to_send = e2e_pattern(3000 + 700 * i, 11 + i);
    clients[i].start(E2E_LISTEN_PORT);
  }
  auto finished = [&] {
    return std::all_of(std::begin(clients), std::end(clients), [](const KernelClient& c) { return c.done.load(); }) &&
           echo_claimed == E2E_ECHO_CONNS &&
           std::all_of(std::begin(echo_conns), std::end(echo_conns), [](const EchoConn& c) { return c.closed; }) &&
           e2e_records_free();
  };
  system.run_until(finished, 40);
  EXPECT_EQ(echo_claimed, E2E_ECHO_CONNS);
  EXPECT_EQ(echo_strays, 0);
  for (KernelClient& client : clients) {
    if (client.thread.joinable()) client.thread.join();
    EXPECT_EQ(client.connect_error, 0) << std::strerror(client.connect_error);
    EXPECT_EQ(e2e_difference(client.received, client.to_send), "");
  }
  for (const EchoConn& c : echo_conns) {
    EXPECT_TRUE(c.closed) << "the client's FIN, then the ACK of the program's";
    EXPECT_FALSE(c.aborted);
  }
  EXPECT_TRUE(e2e_records_free());
}

TEST(E2eListen, PortNobodyRegisteredIsRefused) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  echo_listen(E2E_LISTEN_PORT);
  KernelClient client;
  client.to_send = e2e_bytes("hello?");
  client.start(E2E_LISTEN_PORT + 1);
  system.run_until([&] { return client.done.load(); }, 20);
  client.thread.join();
  EXPECT_EQ(client.connect_error, ECONNREFUSED) << std::strerror(client.connect_error);
  EXPECT_EQ(echo_claimed, 0);
  EXPECT_TRUE(e2e_records_free());
}

}  // namespace
