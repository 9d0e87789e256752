// Linux as the witness of the stack's manners: a close asked for while data
// is in flight, urgent data from a Linux sender, a receiver whose window
// closes while the system sends, peers whose window is a byte or a few, and
// a reader on the system that holds its window closed for minutes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "host/serial/com1.h"
#include "net/net.h"
#include "pc/serial_line.h"

namespace {

// While set, every byte towards the PC is lost: Linux's acknowledgements do
// not arrive.
std::atomic<bool> e2e_deaf{false};
bool e2e_drop_while_deaf(std::uint8_t) { return e2e_deaf; }

constexpr double E2E_SECONDS = 20;
constexpr int E2E_SERVER_SECONDS = 30;
constexpr int E2E_SLICE_MS = 20;

// A server thread in the namespace that takes one peer and runs `script` on
// its socket (blocking, with a receive time-out), then closes it.
class E2eScriptServer {
 public:
  E2eScriptServer(std::uint16_t port, std::function<void(int)> script, int receive_buffer = 0) {
    listen_fd_ = e2e_tcp_listen(E2E_KERNEL, port);
    if (listen_fd_ < 0) return;
    if (receive_buffer != 0) setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    thread_ = std::thread([this, script] {
      const auto start = std::chrono::steady_clock::now();
      int peer = -1;
      while (peer < 0 && !stop_ && std::chrono::steady_clock::now() - start < std::chrono::seconds(E2E_SERVER_SECONDS)) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        if (poll(&waiting, 1, E2E_SLICE_MS) == 1) peer = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      }
      if (peer >= 0) {
        const timeval limit{1, 0};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        script(peer);
        close(peer);
      }
      done_ = true;
    });
  }
  ~E2eScriptServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  bool listening() const { return listen_fd_ >= 0; }
  bool done() const { return done_; }
  bool stopping() const { return stop_; }

 private:
  int listen_fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false}, done_{false};
};

// Reads until the peer's FIN (true) or an error or the time limit (false).
bool e2e_read_to_end(int fd, Bytes* heard, const E2eScriptServer& server) {
  const auto start = std::chrono::steady_clock::now();
  while (!server.stopping() && std::chrono::steady_clock::now() - start < std::chrono::seconds(E2E_SERVER_SECONDS)) {
    std::uint8_t buffer[2048];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n > 0) heard->insert(heard->end(), buffer, buffer + n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  return false;
}

// The system sends a request and closes while it is unacknowledged, as a mail
// client sends its QUIT (the line swallows Linux's first acknowledgements to
// make sure of that): the FIN follows the data, Linux reads all of it and the
// end, and both sides are done in moments rather than by a time-out two
// minutes later.
TEST(E2eTcpLinux, CloseRightAfterSendingDataDeliversTheDataAndTheEnd) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  Bytes heard;
  std::atomic<bool> got_end{false};
  E2eScriptServer* self = nullptr;
  E2eScriptServer server(7071, [&](int fd) {
    got_end = e2e_read_to_end(fd, &heard, *self);
    const std::string bye = "221 bye\r\n";
    send(fd, bye.data(), bye.size(), MSG_NOSIGNAL);
  });
  self = &server;
  ASSERT_TRUE(server.listening());
  E2eStream stream;
  stream.to_send = e2e_bytes("QUIT\r\n");
  stream.close_early = true;
  stream.hold = true;
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7071));
  ASSERT_TRUE(system.run_until([&] { return stream.connected; }, E2E_SECONDS));
  e2e_deaf = true;
  pc_serial_set_faults(HOST_COM1_BASE, PC_SERIAL_TO_PC, PcSerialFaults{0, e2e_drop_while_deaf, 0, 0, 0});
  stream.hold = false;
  EXPECT_TRUE(system.run_until([&] { return stream.asked_to_close; }, E2E_SECONDS));
  e2e_deaf = false;
  EXPECT_TRUE(system.run_until([&] { return stream.ended() && server.done(); }, E2E_SECONDS));
  EXPECT_TRUE(stream.asked_to_close);
  EXPECT_TRUE(got_end) << "Linux saw the system's FIN after its data";
  EXPECT_EQ(e2e_difference(heard, stream.to_send), "");
  EXPECT_TRUE(stream.closed) << "the server's FIN";
  EXPECT_FALSE(stream.aborted || stream.timed_out);
}

// Linux sends a byte as urgent data between ordinary bytes: the system gets
// the whole stream in order, the urgent byte in line.
TEST(E2eTcpLinux, UrgentDataFromLinuxArrivesInLine) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  std::atomic<bool> connected{false};
  E2eScriptServer server(7072, [&](int fd) {
    // Sent as three segments: the urgent one's pointer lies past it, as Linux
    // points at the byte after the urgent one.
    const std::string before = "before ", after = " after";
    send(fd, before.data(), before.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(fd, "!", 1, MSG_OOB | MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(fd, after.data(), after.size(), MSG_NOSIGNAL);
    connected = true;
  });
  ASSERT_TRUE(server.listening());
  E2eStream stream;  // sends nothing, waits for the server to close
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7072));
  EXPECT_TRUE(system.run_until([&] { return stream.ended(); }, E2E_SECONDS));
  EXPECT_TRUE(stream.closed);
  EXPECT_FALSE(stream.aborted || stream.timed_out);
  EXPECT_EQ(std::string(stream.received.begin(), stream.received.end()), "before ! after");
}

// A receiver that stops reading: its window closes while the system has more
// to send. The system probes the closed window for longer than any time-out,
// faster than real time (this namespace's kernel answers each probe at once,
// not at most twice a second as it does by default), and when the reader
// goes on everything arrives.
TEST(E2eTcpLinux, ZeroWindowIsProbedUntilTheReaderGoesOn) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  ASSERT_TRUE(e2e_write_file("/proc/sys/net/ipv4/tcp_invalid_ratelimit", e2e_bytes("0")));
  std::atomic<bool> reading{false};
  Bytes heard;
  E2eScriptServer* self = nullptr;
  E2eScriptServer server(
      7073,
      [&](int fd) {
        while (!reading && !self->stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(E2E_SLICE_MS));
        e2e_read_to_end(fd, &heard, *self);
      },
      1024);
  self = &server;
  ASSERT_TRUE(server.listening());
  E2eStream stream;
  stream.to_send = e2e_pattern(24 * 1024, 11);
  stream.close_after = 0;
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7073));
  // Linux closes the window to less than a segment (not always to 0).
  const auto window_closed = [] {
    for (const NetConn& c : net_conns)
      if (c.tcp_state == NET_ESTABLISHED && c.snd_window < NET_MSS && c.unacked == 0) return true;
    return false;
  };
  ASSERT_TRUE(system.run_until(window_closed, E2E_SECONDS)) << "the receiver's window never closed";
  const std::size_t acked_when_closed = stream.acked;
  // Longer than the 240 ticks after which an unanswered segment is given up.
  e2e_run_fast(400, [&] { return stream.ended(); });
  EXPECT_FALSE(stream.ended()) << "the connection survives the closed window";
  EXPECT_LT(acked_when_closed, stream.to_send.size());
  reading = true;
  // The machine's clock is now ahead of real time: it goes on tick by tick,
  // with a few milliseconds for Linux's answers after each.
  const auto finished = [&] { return stream.ended() && server.done(); };
  for (int t = 0; t < 3000 && !finished(); ++t) {
    e2e_run_fast(1, finished);
    system.run_until(finished, 0.003);
  }
  EXPECT_TRUE(finished());
  EXPECT_FALSE(stream.aborted || stream.timed_out);
  EXPECT_EQ(e2e_difference(heard, stream.to_send), "");
}

// A counter of this namespace's TCP (TcpExt in /proc/net/netstat); -1 when
// it is not there.
long e2e_tcp_counter(const std::string& name) {
  std::ifstream netstat("/proc/net/netstat");
  std::string names, values;
  while (std::getline(netstat, names) && std::getline(netstat, values)) {
    if (names.rfind("TcpExt:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string key, value;
    while (n >> key && v >> value)
      if (key == name) return std::atol(value.c_str());
  }
  return -1;
}

// Sends all of `bytes` on `fd` while the server runs (at most `seconds`).
bool e2e_send_all(int fd, const Bytes& bytes, const E2eScriptServer& server, int seconds) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  while (sent < bytes.size() && !server.stopping() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, E2E_SLICE_MS) != 1) continue;
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  return sent == bytes.size();
}

// The system's reader holds its window closed for 90 s in the middle of a
// transfer from Linux: what Linux was already allowed still arrives, Linux
// probes the closed window and each probe is answered (Linux's count of
// unanswered probes stays low and it never gives up), and after the release
// the rest arrives byte for byte.
TEST(E2eTcpLinux, AWindowHeldClosedForMinutesIsProbedAndTheTransferGoesOn) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  const Bytes page = e2e_pattern(24 * 1024, 5);
  std::atomic<bool> all_sent{false};
  std::atomic<int> probes_unanswered{-1};
  std::atomic<bool> sample{false};
  E2eScriptServer* self = nullptr;
  // Linux's state is read beside the sending, which may or may not wait for
  // room in its send buffer; the socket stays open until it has been read.
  E2eScriptServer server(7074, [&](int fd) {
    std::thread watch([&] {
      while (!self->stopping() && probes_unanswered < 0) {
        if (sample) {
          tcp_info info{};
          socklen_t size = sizeof info;
          probes_unanswered = getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_probes : 99;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(E2E_SLICE_MS));
      }
    });
    all_sent = e2e_send_all(fd, page, *self, 150);
    watch.join();
  });
  self = &server;
  ASSERT_TRUE(server.listening());
  E2eStream stream;
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7074));
  ASSERT_TRUE(system.run_until([&] { return stream.received.size() >= 2000; }, E2E_SECONDS));
  NetConn* c = nullptr;
  for (NetConn& r : net_conns)
    if (r.tcp_state == NET_ESTABLISHED) c = &r;
  ASSERT_NE(c, nullptr);
  net_hold(c);
  const std::size_t at_hold = stream.received.size();
  const long probes_before = e2e_tcp_counter("TCPWinProbe");
  system.run_until([] { return false; }, 90);
  const std::size_t while_held = stream.received.size() - at_hold;
  EXPECT_LE(while_held, NET_RCV_WINDOW) << "only what was allowed before the hold";
  EXPECT_GE(e2e_tcp_counter("TCPWinProbe") - probes_before, 3) << "Linux probed the closed window";
  sample = true;
  system.run_until([&] { return probes_unanswered >= 0; }, 2);
  EXPECT_GE(probes_unanswered, 0);
  EXPECT_LE(probes_unanswered, 1) << "every probe but one just sent was answered";
  EXPECT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_FALSE(stream.ended());
  net_release(c);
  EXPECT_TRUE(system.run_until([&] { return stream.ended(); }, 30));
  EXPECT_TRUE(all_sent);
  EXPECT_TRUE(stream.closed);
  EXPECT_FALSE(stream.aborted || stream.timed_out);
  EXPECT_EQ(e2e_difference(stream.received, page), "");
}

// Linux's segments towards the system carry the window `bytes` (rewritten in
// this namespace by nftables), as a peer with almost no room would send
// them; Linux itself still takes whatever comes.
bool e2e_clamp_peer_window(int port, int bytes) {
  const std::string rules = "add table inet pelorax_window\n"
                            "add chain inet pelorax_window out { type filter hook output priority 0; }\n"
                            "add rule inet pelorax_window out tcp sport " +
                            std::to_string(port) + " tcp window set " + std::to_string(bytes) + "\n";
  E2eTempDir dir;
  const std::string file = dir.path() + "/window.nft";
  if (!e2e_write_file(file, Bytes(rules.begin(), rules.end()))) return false;
  E2eChild nft({"nft", "-f", file});
  for (int i = 0; i < 200 && !nft.ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return nft.ended() && nft.exit_status() == 0;
}

// A request as long as the browser's goes to nginx through a peer window of
// 1 and of 64 bytes, and the page comes back whole.
TEST(E2eTcpLinux, APeerWindowOfAByteOrAFewCarriesTheWholeRequestAndPage) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eNginx nginx(E2E_KERNEL);
  ASSERT_TRUE(nginx.running());
  const Bytes page = e2e_pattern(4000, 9);
  ASSERT_TRUE(e2e_write_file(nginx.root() + "/page", page));
  for (const int window : {1, 64}) {
    SCOPED_TRACE(testing::Message() << "a peer window of " << window);
    ASSERT_TRUE(e2e_clamp_peer_window(80, window)) << "nft could not rewrite the window";
    E2eStream stream;
    stream.to_send = e2e_bytes(
        "GET /page HTTP/1.0\r\nHost: 10.0.9.1\r\nConnection: close\r\n"
        "User-Agent: Pelorax/1.0 (IBM PC; a request as long as the browser's)\r\n\r\n");
    ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 80));
    std::uint16_t widest = 0, most_in_flight = 0;
    EXPECT_TRUE(system.run_until(
        [&] {
          for (const NetConn& c : net_conns) {
            if (c.tcp_state != NET_ESTABLISHED) continue;
            widest = std::max(widest, c.snd_window);
            most_in_flight = std::max(most_in_flight, c.unacked);
          }
          return stream.ended();
        },
        60));
    EXPECT_EQ(widest, window) << "the window the system saw";
    EXPECT_EQ(most_in_flight, window);
    EXPECT_TRUE(stream.closed);
    EXPECT_FALSE(stream.aborted || stream.timed_out);
    EXPECT_EQ(stream.acked, stream.to_send.size());
    const E2eHttpAnswer answer = e2e_http_split(stream.received);
    EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(e2e_difference(answer.body, page), "");
    E2eChild flush({"nft", "flush", "ruleset"});
    for (int i = 0; i < 200 && !flush.ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    system.run_until([] { return e2e_records_free(); }, 5);
  }
}

// A capture of the TCP segments on the line's device in this namespace,
// for `seconds`, as tcpdump prints them (absolute sequence numbers).
class E2eCapture {
 public:
  explicit E2eCapture(int seconds)
      : child_({"timeout", "-s", "INT", std::to_string(seconds), "tcpdump", "-i", E2E_TUN, "-n", "-S", "-l", "tcp"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // tcpdump is listening
  }
  // Waits for the capture's end; its lines.
  std::vector<std::string> lines() {
    for (int i = 0; i < 3000 && !child_.ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> all;
    std::istringstream in(child_.output());
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }

 private:
  E2eChild child_;
};

// The numbers of one captured segment: "seq A:B" and "ack N" as tcpdump shows
// them; 0 where the segment has none.
struct E2eCaptured {
  bool from_linux = false;
  std::uint32_t seq_end = 0, ack = 0;
  std::size_t length = 0;
};

E2eCaptured e2e_captured(const std::string& line, std::uint16_t port) {
  E2eCaptured c;
  c.from_linux = line.find("10.0.9.1." + std::to_string(port) + " >") != std::string::npos;
  const std::size_t seq = line.find(" seq ");
  if (seq != std::string::npos) {
    const std::size_t colon = line.find(':', seq);
    if (colon != std::string::npos) c.seq_end = static_cast<std::uint32_t>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
  }
  const std::size_t ack = line.find(" ack ");
  if (ack != std::string::npos) c.ack = static_cast<std::uint32_t>(std::strtoul(line.c_str() + ack + 5, nullptr, 10));
  const std::size_t length = line.rfind("length ");
  if (length != std::string::npos) c.length = std::strtoul(line.c_str() + length + 7, nullptr, 10);
  return c;
}

// At 9600 baud Linux sends a second segment before the system's
// acknowledgement of the first comes back: the capture shows more than one
// segment's bytes unacknowledged, and the data arrives whole.
TEST(E2eTcpLinux, LinuxKeepsTwoSegmentsInFlightTowardsTheSystem) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM, PC_SERIAL_PACED);
  ASSERT_TRUE(system.running());
  const Bytes data = e2e_pattern(6 * NET_MSS, 21);
  E2eScriptServer* self = nullptr;
  E2eScriptServer server(7075, [&](int fd) { e2e_send_all(fd, data, *self, 30); });
  self = &server;
  ASSERT_TRUE(server.listening());
  E2eCapture capture(15);
  E2eStream stream;
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7075));
  EXPECT_TRUE(system.run_until([&] { return stream.ended(); }, 14));
  EXPECT_EQ(e2e_difference(stream.received, data), "");
  std::uint32_t sent_end = 0, acked = 0, most_unacked = 0;
  for (const std::string& line : capture.lines()) {
    const E2eCaptured c = e2e_captured(line, 7075);
    if (c.from_linux && c.length != 0) sent_end = std::max(sent_end, c.seq_end);
    if (!c.from_linux && c.ack != 0) acked = std::max(acked, c.ack);
    if (acked != 0 && sent_end > acked) most_unacked = std::max(most_unacked, sent_end - acked);
  }
  EXPECT_GT(most_unacked, NET_MSS) << "never more than one segment in flight";
  EXPECT_LE(most_unacked, NET_RCV_WINDOW);
}

// The system's acknowledgements and then the line towards it fail for a
// while: Linux's retransmission joins the 100 bytes the system has with the
// 200 it has not, and the system takes only the 200 new ones.
TEST(E2eTcpLinux, AnOverlappingRetransmissionFromLinuxIsTrimmedToItsNewBytes) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  static std::atomic<bool> ears_off{false}, mouth_off{false};
  ears_off = mouth_off = false;
  pc_serial_set_faults(HOST_COM1_BASE, PC_SERIAL_TO_PC,
                       PcSerialFaults{0, [](std::uint8_t) { return ears_off.load(); }, 0, 0, 0});
  pc_serial_set_faults(HOST_COM1_BASE, PC_SERIAL_FROM_PC,
                       PcSerialFaults{0, [](std::uint8_t) { return mouth_off.load(); }, 0, 0, 0});
  const Bytes first(100, 'A'), second(200, 'B');
  std::atomic<bool> send_second{false}, finish{false};
  E2eScriptServer* self = nullptr;
  E2eScriptServer server(7076, [&](int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    e2e_send_all(fd, first, *self, 10);
    while (!send_second && !self->stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    e2e_send_all(fd, second, *self, 10);
    while (!finish && !self->stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  self = &server;
  ASSERT_TRUE(server.listening());
  E2eCapture capture(12);
  E2eStream stream;
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7076));
  ASSERT_TRUE(system.run_until([&] { return stream.connected; }, E2E_SECONDS));
  mouth_off = true;  // Linux hears nothing from here on: its 100 bytes stay unacknowledged
  ASSERT_TRUE(system.run_until([&] { return stream.received.size() >= first.size(); }, E2E_SECONDS));
  ears_off = true;
  send_second = true;
  system.run_until([] { return false; }, 1.5);  // the 200 bytes are lost, and a retransmission or two
  ears_off = false;
  mouth_off = false;
  EXPECT_TRUE(system.run_until([&] { return stream.received.size() >= first.size() + second.size(); }, E2E_SECONDS));
  finish = true;
  EXPECT_TRUE(system.run_until([&] { return stream.ended(); }, E2E_SECONDS));
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(e2e_difference(stream.received, both), "");
  // The answer to the first joined segment that reached the system
  // acknowledges all of it: its new bytes were taken, not the whole dropped.
  std::uint32_t joined_end = 0, answer = 0;
  for (const std::string& line : capture.lines()) {
    const E2eCaptured c = e2e_captured(line, 7076);
    if (c.from_linux && c.length == first.size() + second.size()) joined_end = c.seq_end;
    if (!c.from_linux && joined_end != 0 && answer == 0) answer = c.ack;
  }
  EXPECT_NE(joined_end, 0u) << "Linux sent the two writes again as one segment";
  EXPECT_EQ(answer, joined_end);
  pc_serial_set_faults(HOST_COM1_BASE, PC_SERIAL_TO_PC, PcSerialFaults{});
  pc_serial_set_faults(HOST_COM1_BASE, PC_SERIAL_FROM_PC, PcSerialFaults{});
}

// At 9600 baud a server's short reply is answered with a full segment, as a
// mail client answers "354" with its message: the acknowledgement of the
// reply goes ahead on its own (a full segment would hold it back past the
// 100 ms a received segment may wait), then the data.
TEST(E2eTcpLinux, ALongAnswerGoesAfterAnAcknowledgementOfItsOwn) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM, PC_SERIAL_PACED);
  ASSERT_TRUE(system.running());
  const std::string reply = "354 go ahead\r\n";
  Bytes heard;
  E2eScriptServer* self = nullptr;
  E2eScriptServer server(7077, [&](int fd) {
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    e2e_read_to_end(fd, &heard, *self);
  });
  self = &server;
  ASSERT_TRUE(server.listening());
  E2eCapture capture(8);
  E2eStream stream;
  stream.to_send = e2e_pattern(NET_MSS, 4);
  stream.send_after = reply.size();
  stream.close_after = 0;
  ASSERT_TRUE(e2e_stream_connect(stream, E2E_KERNEL, 7077));
  EXPECT_TRUE(system.run_until([&] { return stream.ended() && server.done(); }, 7));
  EXPECT_EQ(e2e_difference(heard, stream.to_send), "");
  // The system's segments after the reply: the first acknowledges it and
  // carries nothing, the next carries the answer.
  std::uint32_t reply_end = 0;
  std::vector<E2eCaptured> after;
  for (const std::string& line : capture.lines()) {
    const E2eCaptured c = e2e_captured(line, 7077);
    if (c.from_linux && c.length == reply.size()) reply_end = c.seq_end;
    if (!c.from_linux && reply_end != 0 && c.ack == reply_end) after.push_back(c);
  }
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0].length, 0u);
  EXPECT_EQ(after[1].length, NET_MSS);
}

}  // namespace
