// Bulk transfers at 9600 baud 8N1 against far ends other than the program's
// own, each in a network namespace of this process:
//  - slirp: the SLIP emulator of dial-up shell accounts (Debian's slirp) on
//    the other side of COM1's pseudo-terminal, in a namespace with loopback
//    alone, where nginx listens on 127.0.0.1 (slirp's 10.0.2.2). With --cslip
//    the system compresses its headers from the start and slirp, detecting
//    it, answers in kind. With --drop PERCENT a relay between the two
//    terminals drops that share of the frames each way, whole, spread
//    evenly (so a compressed frame's loss must be repaired by the TOSS rule
//    and an uncompressed-TCP frame); the file received must still be right
//    to the byte.
//  - linux: Linux's own TCP at both ends of the same paced line: curl in a
//    second namespace reads from nginx through two TUN devices joined by a
//    relay that carries each packet in the time its SLIP frame takes at 960
//    bytes a second (escapes and two ENDs counted), one frame at a time each
//    way, with a queue of 64 frames in front of the line.
// Each prints the goodput from the connection's establishment to the last
// byte, with its share of the bound in force.
//
// Needs root, nginx, slirp and curl.
// Usage: bench_line_peers slirp [--cslip] [--upload] [--drop PERCENT] [BYTES]
//        bench_line_peers linux [--upload] [BYTES]
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "bench/line_bound.h"
#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "net/link/slip.h"

namespace {

constexpr std::size_t PEERS_DEFAULT_BYTES = 16 * 1024;
constexpr std::size_t PEERS_MAX_BYTES = 64 * 1024;
constexpr double PEERS_SECONDS = 300;  // a transfer gives up after this long
constexpr Addr PEERS_LOOPBACK{127, 0, 0, 1};
constexpr std::uint8_t PEERS_END = 0xC0, PEERS_ESC = 0xDB;
constexpr std::size_t PEERS_LINE_QUEUE = 64;  // frames waiting for the paced line, each way

using Clock = std::chrono::steady_clock;

Bytes peers_text(std::size_t size) {
  const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789.\n";
  Bytes text(size);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>(line[i % line.size()]);
  return text;
}

double peers_seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void peers_figure(const char* what, std::size_t bytes, double seconds, double bound) {
  std::printf("  %-34s %6zu bytes in %7.2f s: %6.1f bytes/s, %.3f of %.1f\n", what, bytes, seconds,
              static_cast<double>(bytes) / seconds, static_cast<double>(bytes) / seconds / bound, bound);
}

// Frames from one end of the line to the other, the share `drop` of them
// dropped whole, spread evenly (so that a short transfer loses its share,
// not a lucky few): bytes are held until the END that closes their frame.
struct PeersRelayWay {
  int from = -1, to = -1;
  Bytes frame;
  double owed = 0;  // frames due to be dropped, a fraction carried over
  std::uint64_t frames = 0, dropped = 0;
};

void peers_relay_bytes(PeersRelayWay& way, const std::uint8_t* bytes, std::size_t count, double drop) {
  for (std::size_t i = 0; i < count; ++i) {
    way.frame.push_back(bytes[i]);
    if (bytes[i] != PEERS_END) continue;
    if (way.frame.size() > 1) {
      ++way.frames;
      way.owed += drop;
      if (way.owed >= 1) {
        way.owed -= 1;
        ++way.dropped;
        way.frame.clear();
        continue;
      }
    }
    std::size_t written = 0;
    for (int tries = 0; written < way.frame.size() && tries < 1000; ++tries) {
      const ssize_t n = write(way.to, way.frame.data() + written, way.frame.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      else poll(nullptr, 0, 1);
    }
    way.frame.clear();
  }
}

// The relay between the system's terminal and slirp's, until `stop`.
void peers_relay(int system_fd, int slirp_fd, double drop, const std::atomic<bool>& stop, PeersRelayWay* ways) {
  // The two ways drop out of step, neither frame of an exchange with the other.
  ways[0].from = system_fd, ways[0].to = slirp_fd, ways[0].owed = 0.5;
  ways[1].from = slirp_fd, ways[1].to = system_fd, ways[1].owed = 0.25;
  while (!stop) {
    pollfd fds[2] = {{system_fd, POLLIN, 0}, {slirp_fd, POLLIN, 0}};
    if (poll(fds, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) peers_relay_bytes(ways[i], buffer, static_cast<std::size_t>(n), drop);
    }
  }
}

bool peers_raw(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return false;
  cfmakeraw(&modes);
  modes.c_cflag |= CLOCAL | CREAD;
  return tcsetattr(fd, TCSANOW, &modes) == 0;
}

// Whether this namespace holds its loopback and nothing else: slirp must
// reach no other network.
bool peers_loopback_alone() {
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool alone = true;
  for (const struct if_nameindex* n = names; n->if_index != 0; ++n) alone = alone && std::strcmp(n->if_name, "lo") == 0;
  if_freenameindex(names);
  return alone;
}

// Ends slirp as a signal would, so that it writes its statistics, and prints
// its header compression's counters.
void peers_slirp_counters(const std::string& dir, E2eSystem& system) {
  const Bytes pid_text = e2e_read_file(dir + "/slirp.pid");
  const int pid = std::atoi(std::string(pid_text.begin(), pid_text.end()).c_str());
  if (pid <= 0 || kill(pid, SIGTERM) != 0) return;
  const std::string stats_path = dir + "/slirp_stats";
  std::string text;
  system.run_until(
      [&] {
        const Bytes stats = e2e_read_file(stats_path);
        text.assign(stats.begin(), stats.end());
        return text.find("VJ compression stats") != std::string::npos && text.find("tossed") != std::string::npos;
      },
      5);
  const std::size_t at = text.find("VJ compression stats");
  if (at == std::string::npos) return;
  std::string vj = text.substr(at);
  std::replace(vj.begin(), vj.end(), '\n', ' ');
  while (vj.find("  ") != std::string::npos) vj.erase(vj.find("  "), 1);
  std::printf("    slirp's %s\n", vj.substr(0, 400).c_str());
}

int peers_slirp(bool cslip, bool upload, double drop, std::size_t size) {
  std::string why;
  if (!e2e_enter_namespace(&why)) {
    std::fprintf(stderr, "bench_line_peers: %s\n", why.c_str());
    return 2;
  }
  if (!peers_loopback_alone()) {
    std::fprintf(stderr, "bench_line_peers: the namespace has more than its loopback\n");
    return 1;
  }
  E2eTempDir dir;
  const std::string link = dir.path() + "/com1";
  E2eSystem system(HostEndpointKind::pty, E2E_USER_SYSTEM, PC_SERIAL_PACED, link);
  if (!system.running()) return 1;
  if (cslip) slip_set_compression(true);
  E2eNginx nginx(PEERS_LOOPBACK);
  if (!nginx.running()) {
    std::fprintf(stderr, "bench_line_peers: nginx did not start:\n%s\n", nginx.error_log().c_str());
    return 1;
  }
  const Bytes file = peers_text(size);
  if (!e2e_write_file(nginx.root() + "/bulk.txt", file)) return 1;

  // slirp's terminal: the system's own, or with frames dropped, a second
  // pseudo-terminal behind the relay.
  std::string terminal = link;
  int system_fd = -1, slirp_master = -1;
  std::atomic<bool> stop{false};
  PeersRelayWay ways[2];
  std::thread relay;
  if (drop > 0) {
    system_fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    slirp_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (system_fd < 0 || !peers_raw(system_fd) || slirp_master < 0 || grantpt(slirp_master) != 0 ||
        unlockpt(slirp_master) != 0 || ptsname(slirp_master) == nullptr) {
      std::fprintf(stderr, "bench_line_peers: cannot make the relay's terminals: %s\n", std::strerror(errno));
      return 1;
    }
    terminal = ptsname(slirp_master);
    fcntl(slirp_master, F_SETFL, fcntl(slirp_master, F_GETFL) | O_NONBLOCK);
    relay = std::thread(peers_relay, system_fd, slirp_master, drop, std::cref(stop), ways);
  }
  // slirp 1.0.17 on a 64-bit machine stops at its first pass without a TCP
  // socket to time; a port redirection is one for its whole life. HOME is
  // its own, so that no .slirprc of this machine's is read; nozeros: five
  // '0' in the data would end it.
  const std::string command = "cd '" + dir.path() + "' && echo $$ >slirp.pid && HOME='" + dir.path() +
                              "' exec slirp -S nozeros 'baudrate 9600' 'redir 2323 10.0.2.15:23' <>'" + terminal +
                              "' >&0 2>'" + dir.path() + "/slirp.log'";
  E2eChild slirp({"setsid", "sh", "-c", command});
  const std::string log_path = dir.path() + "/slirp.log";
  auto ready = [&] {
    const Bytes log = e2e_read_file(log_path);
    return std::string(log.begin(), log.end()).find("SLiRP Ready") != std::string::npos;
  };
  if (!system.run_until(ready, 10)) {
    const Bytes log = e2e_read_file(log_path);
    std::fprintf(stderr, "bench_line_peers: slirp did not start: %s\n", std::string(log.begin(), log.end()).c_str());
    return 1;
  }
  const double bound = cslip ? BENCH_CSLIP_GOODPUT_BOUND : BENCH_GOODPUT_BOUND;
  char what[64];
  std::snprintf(what, sizeof what, "slirp, %s, %s%s", cslip ? "CSLIP" : "SLIP", upload ? "send" : "receive",
                drop > 0 ? "," : "");
  if (drop > 0) std::snprintf(what + std::strlen(what), sizeof what - std::strlen(what), " %.0f %% lost", 100 * drop);

  int status = 0;
  E2eStream stream;
  if (upload) {
    stream.to_send = e2e_bytes("PUT /up.txt HTTP/1.0\r\nHost: 10.0.2.2\r\nContent-Length: " +
                               std::to_string(file.size()) + "\r\n\r\n");
    stream.to_send.insert(stream.to_send.end(), file.begin(), file.end());
    stream.segment = 0xFFFF;
  } else {
    stream.to_send = e2e_bytes("GET /bulk.txt HTTP/1.0\r\nHost: 10.0.2.2\r\n\r\n");
  }
  if (!e2e_stream_connect(stream, E2E_USER_GATEWAY, 80)) return 1;
  system.run_until([&] { return stream.ended(); }, PEERS_SECONDS);
  const E2eHttpAnswer answer = e2e_http_split(stream.received);
  const bool right = upload ? stream.acked == stream.to_send.size() &&
                                  answer.status_line.find(" 20") != std::string::npos &&
                                  e2e_read_file(nginx.root() + "/up.txt") == file
                            : stream.closed && answer.body == file;
  if (!right) {
    std::fprintf(stderr, "bench_line_peers: %s failed (%s; %s)\n", what, answer.status_line.c_str(),
                 upload ? "" : e2e_difference(answer.body, file).c_str());
    status = 1;
  } else {
    const std::size_t bytes = upload ? stream.to_send.size() : stream.received.size();
    peers_figure(what, bytes, peers_seconds(stream.connected_at, stream.last_data_at), bound);
    std::printf("    headers compressed: %s", slip_compressing() ? "yes" : "no");
    if (drop > 0)
      std::printf("; frames dropped: %llu of %llu toward slirp, %llu of %llu toward the system",
                  static_cast<unsigned long long>(ways[0].dropped), static_cast<unsigned long long>(ways[0].frames),
                  static_cast<unsigned long long>(ways[1].dropped), static_cast<unsigned long long>(ways[1].frames));
    std::printf("\n");
  }
  peers_slirp_counters(dir.path(), system);
  stop = true;
  if (relay.joinable()) relay.join();
  if (system_fd >= 0) close(system_fd);
  if (slirp_master >= 0) close(slirp_master);
  return status;
}

// --- Linux at both ends of the paced line ---

int peers_tun(const char* name) {
  const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
  if (ioctl(fd, TUNSETIFF, &request) != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// A packet's SLIP frame on the line: every END and ESC escaped, an END on each side.
double peers_frame_bytes(const std::uint8_t* packet, std::size_t length) {
  std::size_t bytes = length + 2;
  for (std::size_t i = 0; i < length; ++i) bytes += packet[i] == PEERS_END || packet[i] == PEERS_ESC;
  return static_cast<double>(bytes);
}

struct PeersLineWay {
  int from = -1, to = -1;
  std::deque<std::pair<Clock::time_point, Bytes>> queue;  // each with the time its last byte arrives
  Clock::time_point free_at{};
  std::uint64_t lost = 0;
};

void peers_paced_line(int a, int b, const std::atomic<bool>& stop, PeersLineWay* ways) {
  ways[0].from = a, ways[0].to = b;
  ways[1].from = b, ways[1].to = a;
  while (!stop) {
    const Clock::time_point now = Clock::now();
    int wait_ms = 20;
    for (int i = 0; i < 2; ++i) {
      PeersLineWay& way = ways[i];
      while (!way.queue.empty() && way.queue.front().first <= now) {
        (void)!write(way.to, way.queue.front().second.data(), way.queue.front().second.size());
        way.queue.pop_front();
      }
      if (!way.queue.empty())
        wait_ms = std::min<int>(wait_ms, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              way.queue.front().first - now)
                                                              .count()) +
                                             1);
    }
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(fds, 2, wait_ms) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      std::uint8_t packet[2048];
      const ssize_t n = read(fds[i].fd, packet, sizeof packet);
      if (n <= 0) continue;
      PeersLineWay& way = ways[i];
      if (way.queue.size() >= PEERS_LINE_QUEUE) {
        ++way.lost;
        continue;
      }
      const Clock::time_point start = std::max(Clock::now(), way.free_at);
      way.free_at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                peers_frame_bytes(packet, static_cast<std::size_t>(n)) / BENCH_LINE_BYTES_PER_SECOND));
      way.queue.emplace_back(way.free_at, Bytes(packet, packet + n));
    }
  }
}

std::string peers_run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

int peers_linux(bool upload, std::size_t size) {
  std::string why;
  if (!e2e_enter_namespace(&why)) {
    std::fprintf(stderr, "bench_line_peers: %s\n", why.c_str());
    return 2;
  }
  // The client's namespace, named so that ip can enter it; gone at the end.
  const std::string client_ns = "pelorax-bench-peers-" + std::to_string(getpid());
  const int server_fd = peers_tun("plxa"), client_fd = peers_tun("plxb");
  if (server_fd < 0 || client_fd < 0) {
    std::fprintf(stderr, "bench_line_peers: cannot make the TUN devices: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string in_client = "ip netns exec " + client_ns + " ";
  const bool made = std::system(("ip netns add " + client_ns).c_str()) == 0 &&
                    std::system(("ip link set plxb netns " + client_ns).c_str()) == 0 &&
                    std::system("ip link set plxa mtu 576 && ip addr add 10.0.9.1 peer 10.0.9.2 dev plxa && "
                                "ip link set plxa up") == 0 &&
                    std::system((in_client + "sh -c 'ip link set lo up && ip link set plxb mtu 576 && "
                                             "ip addr add 10.0.9.2 peer 10.0.9.1 dev plxb && ip link set plxb up'")
                                    .c_str()) == 0;
  auto gone = [&] { (void)!std::system(("ip netns del " + client_ns + " 2>/dev/null").c_str()); };
  if (!made) {
    std::fprintf(stderr, "bench_line_peers: cannot set up the client's namespace\n");
    gone();
    return 1;
  }
  std::atomic<bool> stop{false};
  PeersLineWay ways[2];
  std::thread line(peers_paced_line, server_fd, client_fd, std::cref(stop), ways);
  E2eNginx nginx(E2E_KERNEL);
  E2eTempDir dir;
  const Bytes file = peers_text(size);
  int status = 1;
  if (nginx.running() && e2e_write_file(nginx.root() + "/bulk.txt", file) &&
      e2e_write_file(dir.path() + "/up.txt", file)) {
    const std::string out = dir.path() + "/got.txt";
    const std::string curl =
        in_client + "curl -s -m " + std::to_string(static_cast<int>(PEERS_SECONDS)) +
        (upload ? " -T " + dir.path() + "/up.txt http://10.0.9.1/up.txt -o /dev/null"
                : " http://10.0.9.1/bulk.txt -o " + out) +
        " -w '%{http_code} %{time_connect} %{time_total} %{size_header} %{size_download} %{size_request} "
        "%{size_upload}'";
    const std::string result = peers_run(curl);
    int code = 0;
    double connect = 0, total = 0;
    std::size_t header = 0, download = 0, request = 0, uploaded = 0;
    const bool parsed = std::sscanf(result.c_str(), "%d %lf %lf %zu %zu %zu %zu", &code, &connect, &total, &header,
                                    &download, &request, &uploaded) == 7;
    const bool right =
        parsed && code / 100 == 2 &&
        (upload ? e2e_read_file(nginx.root() + "/up.txt") == file : e2e_read_file(out) == file);
    if (!right) {
      std::fprintf(stderr, "bench_line_peers: Linux's transfer failed (%s)\n", result.c_str());
    } else {
      const std::size_t bytes = upload ? request + uploaded : header + download;
      peers_figure(upload ? "Linux to Linux, SLIP, send" : "Linux to Linux, SLIP, receive", bytes, total - connect,
                   BENCH_GOODPUT_BOUND);
      std::printf("    frames lost at the line's queue: %llu and %llu\n",
                  static_cast<unsigned long long>(ways[0].lost), static_cast<unsigned long long>(ways[1].lost));
      status = 0;
    }
  }
  stop = true;
  line.join();
  gone();
  close(server_fd);
  close(client_fd);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  bool cslip = false, upload = false;
  double drop = 0;
  int arg = 2;
  for (; arg < argc; ++arg) {
    const std::string option = argv[arg];
    if (option == "--cslip")
      cslip = true;
    else if (option == "--upload")
      upload = true;
    else if (option == "--drop" && arg + 1 < argc)
      drop = std::clamp(std::atof(argv[++arg]), 0.0, 50.0) / 100;
    else
      break;
  }
  const std::size_t size =
      arg < argc ? std::clamp<std::size_t>(std::strtoul(argv[arg], nullptr, 10), 1, PEERS_MAX_BYTES) : PEERS_DEFAULT_BYTES;
  if (which == "slirp") return peers_slirp(cslip, upload, drop, size);
  if (which == "linux" && !cslip) return peers_linux(upload, size);
  std::fprintf(stderr,
               "usage: bench_line_peers slirp [--cslip] [--upload] [--drop PERCENT] [BYTES]\n"
               "       bench_line_peers linux [--upload] [BYTES]\n");
  return 2;
}
