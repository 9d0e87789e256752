// More ends for the end-to-end tests, on top of the fixture: a program on the
// system that streams bytes over one connection it opens, an echo server and
// nginx in the namespace, and a clock that runs the system faster than real
// time once nothing outside it has to keep pace.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_net/net_fixture.h"
#include "net/net.h"

// A directory of the test's own, removed with everything in it at the end.
class E2eTempDir {
 public:
  E2eTempDir();
  ~E2eTempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool e2e_write_file(const std::string& path, const Bytes& content);
Bytes e2e_read_file(const std::string& path);

// Reproducible bytes that hold every value, the SLIP framing bytes included.
Bytes e2e_pattern(std::size_t size, std::uint32_t seed);
Bytes e2e_bytes(const std::string& text);
// Empty when `got` equals `want`; else where and how they first differ (for
// failure messages that do not print kilobytes).
std::string e2e_difference(const Bytes& got, const Bytes& want);

// Whether a socket of the namespace listens on `address`:`port` (TCP) or is
// bound there (UDP), as the kernel's tables show; waits at most `seconds`.
bool e2e_wait_bound(bool udp, const Addr& address, std::uint16_t port, double seconds);

// Brings a network device of the namespace up or down.
bool e2e_set_link(const char* name, bool up);

// No connection record in use: every one is NET_CLOSED.
bool e2e_records_free();

// Runs the system `periodic_ticks` periodic ticks ahead of real time, as fast
// as it goes, until `done` holds; whether it did. Only for when nothing
// outside the system has to keep pace (the peer is gone, or the wait is the
// system's own); real time then lags behind the machine's clock.
bool e2e_run_fast(std::uint32_t periodic_ticks, const std::function<bool()>& done);

// A program on the system with one connection it opens: it sends `to_send`
// in offers of at most `segment` bytes (one segment of the MSS at most, unless
// `segment` is larger: the stack then sends each offer as it may), keeps what it
// receives, and closes once everything is acknowledged and `close_after`
// bytes came (never, by default: it waits for the peer to close).
struct E2eStream {
  Bytes to_send;
  std::uint16_t segment = NET_MSS;
  std::size_t close_after = SIZE_MAX;
  bool hold = false;  // offers nothing, and does not close, while set
  std::size_t send_after = 0;  // offers nothing before this many bytes came (an answer to them)
  // Closes as soon as its last segment is in flight, and offers that segment
  // again until it is acknowledged.
  bool close_early = false;

  Bytes received;
  std::size_t acked = 0;
  std::uint16_t in_flight = 0;
  bool connected = false, closed = false, aborted = false, timed_out = false;
  bool asked_to_close = false;
  // BIOS ticks (kern_clock) at which the last new segment left, at each
  // retransmission callback, and at the report of the end.
  std::uint32_t segment_clock = 0;
  std::vector<std::uint32_t> rexmit_clocks;
  std::uint32_t end_clock = 0;
  std::chrono::steady_clock::time_point connected_at, last_data_at;

  bool ended() const { return closed || aborted || timed_out; }
};

// Opens the connection for the stream's process (started on first use);
// false when the stack has no record for it.
bool e2e_stream_connect(E2eStream& stream, const Addr& to, std::uint16_t port);

// A server in the namespace (a thread on the kernel's TCP) that takes one
// peer and sends back every byte it hears; when the peer closes, it sends what
// is left and closes too.
class E2eEchoServer {
 public:
  E2eEchoServer(const Addr& address, std::uint16_t port);
  ~E2eEchoServer();  // stops the thread, whatever it is doing
  bool listening() const { return listen_fd_ >= 0; }
  bool done() const { return done_; }
  // Once done: what it heard, whether its peer closed (rather than the time
  // running out), and the kernel's retransmissions on the connection.
  Bytes heard() const;
  bool peer_closed() const { return done_ && peer_closed_; }
  std::uint32_t retransmissions() const { return done_ ? retransmissions_ : 0; }

 private:
  void serve();
  int listen_fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false}, done_{false};
  bool peer_closed_ = false;
  std::uint32_t retransmissions_ = 0;
  Bytes heard_;
};

// nginx in the namespace on `address`:80, serving files from root() and
// taking PUTs into it, with HTTP/1.0 (it closes after each answer).
class E2eNginx {
 public:
  explicit E2eNginx(const Addr& address);
  bool running() const { return running_; }
  std::string root() const { return dir_.path() + "/www"; }
  std::string access_log() const;
  std::string error_log() const;

 private:
  E2eTempDir dir_;
  std::unique_ptr<E2eChild> child_;
  bool running_ = false;
};

// What an HTTP answer holds: its status line and its body.
struct E2eHttpAnswer {
  std::string status_line;
  Bytes body;
  bool complete = false;  // the header ended
};
E2eHttpAnswer e2e_http_split(const Bytes& answer);
