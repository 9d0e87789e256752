#include "e2e_net/more_peers.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/clock.h"
#include "host/serial/com1.h"
#include "kernel/kernel.h"
#include "net/stack_process.h"
#include "pc/timer.h"

namespace {

constexpr int E2E_ECHO_SECONDS = 60;    // the echo server gives up after this long
constexpr int E2E_SLICE_MS = 50;        // and looks at its stop flag this often
constexpr int E2E_PASSES_PER_TICK = 4;  // main-loop passes per fast periodic tick
constexpr double E2E_NGINX_START_SECONDS = 10;

double e2e_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

E2eTempDir::E2eTempDir() {
  // mkdtemp writes the chosen name over the X's, hence a writable array. If it fails, path_ stays
  // empty, which the destructor and E2eNginx check for.
  char name[] = "/tmp/pelorax-e2e-XXXXXX";
  if (mkdtemp(name) != nullptr) path_ = name;
}

E2eTempDir::~E2eTempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool e2e_write_file(const std::string& path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

Bytes e2e_read_file(const std::string& path) {
  // A file that cannot be opened reads as empty, the same as one with nothing in it.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes e2e_pattern(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  // Xorshift never leaves zero, so the lowest bit is set to keep x nonzero. An even seed therefore
  // gives the same bytes as the odd one after it: 2 and 3 both start from 3.
  std::uint32_t x = seed | 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;  // xorshift32
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

Bytes e2e_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string e2e_difference(const Bytes& got, const Bytes& want) {
  if (got == want) return "";
  // With both ends given, the search stops at the shorter sequence. If one is the start of the
  // other, the index is the shorter length: 3 for "abc" against "abcd".
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  const auto index = static_cast<std::size_t>(at.first - got.begin());
  std::ostringstream text;
  text << got.size() << " bytes where " << want.size() << " were expected, first difference at byte " << index;
  return text.str();
}

// Looks the socket up in the kernel's tables, so the server sees no trial connection or datagram.
// The table is read at least once, however short the time allowed.
bool e2e_wait_bound(bool udp, const Addr& address, std::uint16_t port, double seconds) {
  // Lines of /proc/net/{tcp,udp}: "sl local rem st ...", local as the 32-bit
  // address in memory order and the port, both in hex.
  constexpr unsigned E2E_TCP_LISTEN = 0x0A;
  constexpr unsigned E2E_UDP_UNCONNECTED = 0x07;
  const unsigned wanted_state = udp ? E2E_UDP_UNCONNECTED : E2E_TCP_LISTEN;
  const auto start = std::chrono::steady_clock::now();
  do {
    std::ifstream table(udp ? "/proc/net/udp" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      unsigned slot = 0, local = 0, local_port = 0, remote = 0, remote_port = 0, state = 0;
      if (std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X", &slot, &local, &local_port, &remote, &remote_port,
                      &state) != 6)
        continue;
      std::uint32_t local32 = local;
      Addr bound{};
      std::memcpy(bound.data(), &local32, 4);
      if (bound == address && local_port == port && state == wanted_state) return true;
    }
    usleep(20'000);
  } while (e2e_since(start) < seconds);
  return false;
}

bool e2e_set_link(const char* name, bool up) {
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0) return false;
  ifreq request{};
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
  // The present flags are read first so that IFF_UP alone changes; the socket merely serves as a
  // handle for the ioctl calls.
  bool ok = ioctl(control, SIOCGIFFLAGS, &request) == 0;
  if (ok) {
    request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    ok = ioctl(control, SIOCSIFFLAGS, &request) == 0;
  }
  close(control);
  return ok;
}

bool e2e_records_free() {
  return std::all_of(std::begin(net_conns), std::end(net_conns),
                     [](const NetConn& c) { return c.tcp_state == NET_CLOSED; });
}

// The condition is tested before each step and once more after the last, so that one met in the
// final step still counts.
bool e2e_run_fast(std::uint32_t periodic_ticks, const std::function<bool()>& done) {
  for (std::uint32_t tick = 0; tick < periodic_ticks; ++tick) {
    if (done()) return true;
    // The stack runs its periodic work at the first pass that sees the clock
    // NET_PERIODIC_TICKS on: exactly once for each step.
    pc_timer_advance(NET_PERIODIC_TICKS);
    // Several passes at the same tick, each followed by a service of COM1, give frames a chance to
    // cross the line and be answered before time moves on.
    for (int pass = 0; pass < E2E_PASSES_PER_TICK; ++pass) {
      kern_pass();
      host_com1_service(host_clock_now(), true);
    }
  }
  return done();
}

// The stream program.

namespace {

void e2e_stream_offer(E2eStream& s) {
  if (s.hold || s.acked >= s.to_send.size() || s.received.size() < s.send_after) return;
  const std::size_t left = s.to_send.size() - s.acked;
  // The same bytes until they are acknowledged, as a retransmission needs.
  net_appdata = s.to_send.data() + s.acked;
  // An offer of more than a segment lets the stack keep two in flight.
  net_send_len = static_cast<std::uint16_t>(std::min<std::size_t>({left, s.segment, 0xFFFF}));
  if (net_conn->unacked == 0) s.segment_clock = kern_clock();
  s.in_flight = net_send_len;
}

void e2e_stream_net(void* state) {
  E2eStream& s = *static_cast<E2eStream*>(state);
  const std::uint8_t flags = net_flags;
  if (flags & (NET_F_ABORT | NET_F_TIMEDOUT)) {
    s.aborted = s.aborted || (flags & NET_F_ABORT);
    s.timed_out = s.timed_out || (flags & NET_F_TIMEDOUT);
    s.end_clock = kern_clock();
    return;
  }
  if (flags & NET_F_CONNECTED) {
    s.connected = true;
    s.connected_at = std::chrono::steady_clock::now();
  }
  // A retransmission needs the bytes in flight again; the stack asking for
  // what may follow them is none.
  if ((flags & NET_F_REXMIT) && net_in_flight == 0) s.rexmit_clocks.push_back(kern_clock());
  if (flags & NET_F_ACKED) {
    s.acked += std::min<std::size_t>(s.in_flight, net_ack_len);
    s.in_flight = 0;
  }
  if ((flags & NET_F_NEWDATA) && net_len != 0) {
    s.received.insert(s.received.end(), net_appdata, net_appdata + net_len);
    s.last_data_at = std::chrono::steady_clock::now();
  }
  if (flags & NET_F_CLOSE) {
    if (!s.closed) s.end_clock = kern_clock();
    s.closed = true;
    return;
  }
  if (!s.hold && s.acked == s.to_send.size() && s.received.size() >= s.close_after) {
    s.asked_to_close = true;
    net_flags = NET_F_CLOSE;
    return;
  }
  if (s.close_early && s.in_flight != 0 && s.acked + s.in_flight == s.to_send.size()) {
    e2e_stream_offer(s);
    s.asked_to_close = true;
    net_flags = NET_F_CLOSE;
    return;
  }
  e2e_stream_offer(s);
}

Process e2e_stream_process{nullptr, 0, "End-to-end stream", nullptr, nullptr};

}  // namespace

bool e2e_stream_connect(E2eStream& stream, const Addr& to, std::uint16_t port) {
  if (!kern_started(&e2e_stream_process)) kern_start(&e2e_stream_process);
  kern_current = e2e_stream_process.id;
  NetConn* conn = net_connect(to.data(), port);
  if (conn == nullptr) return false;
  net_own_conn(conn, e2e_stream_net, &stream);
  return true;
}

// The echo server.

E2eEchoServer::E2eEchoServer(const Addr& address, std::uint16_t port) {
  // The port listens before the thread starts, so a client may connect as soon as the constructor
  // returns. If listening fails, no thread is started.
  listen_fd_ = e2e_tcp_listen(address, port);
  if (listen_fd_ >= 0) thread_ = std::thread([this] { serve(); });
}

E2eEchoServer::~E2eEchoServer() {
  // The thread polls listen_fd_, so it is told to stop and joined before the descriptor is closed;
  // it sees the flag within about one slice.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

// The thread appends to heard_ while it runs, so nothing is handed out until done_ is set.
Bytes E2eEchoServer::heard() const { return done_ ? heard_ : Bytes(); }

void E2eEchoServer::serve() {
  const auto start = std::chrono::steady_clock::now();
  auto going = [&] { return !stop_ && e2e_since(start) < E2E_ECHO_SECONDS; };
  int peer = -1;
  while (peer < 0 && going()) {
    pollfd waiting{listen_fd_, POLLIN, 0};
    if (poll(&waiting, 1, E2E_SLICE_MS) == 1)
      peer = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  }
  Bytes pending;  // heard, not yet sent back
  bool peer_done = false;
  while (peer >= 0 && going() && !(peer_done && pending.empty())) {
    // After the peer's end of stream POLLIN is left out, since the socket would stay readable and
    // poll would return at once every time. POLLOUT is asked for only with bytes waiting, for the
    // same reason.
    pollfd p{peer, static_cast<short>((peer_done ? 0 : POLLIN) | (pending.empty() ? 0 : POLLOUT)), 0};
    if (poll(&p, 1, E2E_SLICE_MS) <= 0) continue;
    if (p.revents & POLLIN) {
      std::uint8_t buffer[2048];
      const ssize_t n = read(peer, buffer, sizeof buffer);
      if (n == 0) peer_done = true;
      if (n > 0) {
        heard_.insert(heard_.end(), buffer, buffer + n);
        pending.insert(pending.end(), buffer, buffer + n);
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    if (!pending.empty()) {
      // The send may take only part of the bytes, or none if the buffer is full; what is left
      // stays in pending for the next round.
      const ssize_t n = send(peer, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) pending.erase(pending.begin(), pending.begin() + n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    // An error or hang-up ends the loop only when nothing is left to read; otherwise the reads go
    // first.
    if ((p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLIN)) break;
  }
  if (peer >= 0) {
    tcp_info info{};
    socklen_t size = sizeof info;
    // The count belongs to the socket, so it has to be fetched before the close.
    if (getsockopt(peer, IPPROTO_TCP, TCP_INFO, &info, &size) == 0) retransmissions_ = info.tcpi_total_retrans;
    close(peer);
  }
  // True only if the peer closed and got all its bytes back; running out of time or being stopped
  // earlier leaves it false. done_ comes last, as it releases the results.
  peer_closed_ = peer_done && pending.empty();
  done_ = true;
}

// nginx.

E2eNginx::E2eNginx(const Addr& address) {
  const std::string& d = dir_.path();
  if (d.empty()) return;
  std::filesystem::create_directory(root());
  char listen[32];
  std::snprintf(listen, sizeof listen, "%u.%u.%u.%u:80", address[0], address[1], address[2], address[3]);
  // In the foreground, one process, everything it writes in the directory.
  std::ostringstream conf;
  // Without daemon and master process the child started below is the server itself, so ending that
  // one child ends nginx. The PUT method lets clients store files under root().
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
       << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log info;\n"
       << "events { worker_connections 16; }\n"
       << "http {\n"
       << "  access_log " << d << "/access.log;\n"
       << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
       << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
       << "  scgi_temp_path " << d << "/scgi;\n"
       << "  default_type application/octet-stream;\n"
       << "  server {\n    listen " << listen << ";\n    root " << root() << ";\n    dav_methods PUT;\n  }\n"
       << "}\n";
  const std::string text = conf.str();
  if (!e2e_write_file(d + "/nginx.conf", Bytes(text.begin(), text.end()))) return;
  child_ = std::make_unique<E2eChild>(
      std::vector<std::string>{"nginx", "-p", d + "/", "-e", d + "/error.log", "-c", d + "/nginx.conf"});
  // A started process is not yet a listening one, so the port is awaited as well.
  running_ = child_->started() && e2e_wait_bound(false, address, 80, E2E_NGINX_START_SECONDS);
}

std::string E2eNginx::access_log() const {
  const Bytes log = e2e_read_file(dir_.path() + "/access.log");
  return std::string(log.begin(), log.end());
}

std::string E2eNginx::error_log() const {
  const Bytes log = e2e_read_file(dir_.path() + "/error.log");
  // The child's own output is added because nginx may complain there before it has opened its log.
  return std::string(log.begin(), log.end()) + (child_ ? child_->output() : std::string());
}

// Splits at the first blank line: "HTTP/1.0 200 OK", a blank line and "hi" give that status line
// and the body "hi". Without a blank line the answer stays incomplete and the body empty, but the
// status line is still filled with what came.
E2eHttpAnswer e2e_http_split(const Bytes& answer) {
  E2eHttpAnswer split;
  const std::string end_of_header = "\r\n\r\n";
  const auto header_end = std::search(answer.begin(), answer.end(), end_of_header.begin(), end_of_header.end());
  const auto line_end = std::find(answer.begin(), header_end, '\r');
  split.status_line.assign(answer.begin(), line_end);
  if (header_end == answer.end()) return split;
  split.complete = true;
  split.body.assign(header_end + 4, answer.end());
  return split;
}
