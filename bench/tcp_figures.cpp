// The stack's TCP figures against Linux in a network namespace of this
// process, over COM1 through a TUN device:
//  - windows: bulk receive from nginx at 9600 baud 8N1, first with the
//    system's window cut to one segment on its way into Linux (nftables
//    rewrites it: the receiver of stop-and-wait), then as the system
//    announces it; beside 890 bytes a second, what the line carries when a
//    536-byte segment in a 578-byte frame follows another without a gap;
//  - loss: a 30 KB page and a 200 KB transfer from nginx with 1, 5, 10 and
//    20 % of the packets lost each way (nftables, numgen random), on a line
//    that takes no time, so that the time is what losses cost; loss-9600:
//    the page alone at 9600 baud (the 200 KB would take minutes each);
//  - delay: the page and the 200 KB transfer from a server in a second
//    namespace behind a wire that delays each packet by 40 +/- 40 ms (a vde
//    switch and wirefilter between two tap devices), with and without 5 %
//    loss each way, on a line that takes no time;
//  - spurious: Linux's retransmissions (its own count, tcpi_total_retrans) in
//    SMTP dialogues of the system's mail client with a scripted server and in
//    bulk transfers to the system, at 9600 baud. Nothing is lost on the way,
//    so every retransmission is a spurious one.
//
// Needs root, nginx, nft, vde_switch and wirefilter.
//  - mail: a 16 KB message from the system's mail client at 9600 baud, from
//    the server's 354 to the final dot, beside the line's bound.
// Usage: bench_tcp_figures [windows|loss|loss-9600|delay|spurious|mail] [PERCENT: one loss rate alone]
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/email/smtp.h"
#include "bench/line_bound.h"
#include "e2e_net/more_peers.h"
#include "e2e_net/net_fixture.h"
#include "kernel/kernel.h"
#include "net/net.h"

namespace {

constexpr double BENCH_LINE_FIGURE = BENCH_GOODPUT_BOUND;
constexpr double BENCH_SECONDS = 240;                        // a transfer gives up after this long
constexpr int BENCH_SLICE_MS = 20;

bool bench_nft(const std::string& rules) {
  E2eTempDir dir;
  const std::string file = dir.path() + "/rules.nft";
  if (!e2e_write_file(file, Bytes(rules.begin(), rules.end()))) return false;
  return std::system(("nft -f " + file).c_str()) == 0;
}

bool bench_nft_flush() { return std::system("nft flush ruleset") == 0; }

Bytes bench_text(std::size_t size) {
  const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789.\n";
  Bytes text(size);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>(line[i % line.size()]);
  return text;
}

struct Transfer {
  bool ok = false;
  double seconds = 0;  // from the connection's establishment to its last byte
  std::size_t bytes = 0;
};

Transfer bench_get(E2eSystem& system, const std::string& path, const Bytes& file) {
  E2eStream get;
  get.to_send = e2e_bytes("GET " + path + " HTTP/1.0\r\nHost: 10.0.9.1\r\n\r\n");
  Transfer t;
  if (!e2e_stream_connect(get, E2E_KERNEL, 80)) return t;
  system.run_until([&] { return get.ended(); }, BENCH_SECONDS);
  const E2eHttpAnswer answer = e2e_http_split(get.received);
  t.ok = get.closed && answer.body == file;
  if (!t.ok)
    std::fprintf(stderr, "  (%s: %s after %zu bytes; %s)\n", path.c_str(),
                 get.aborted ? "reset" : get.timed_out ? "timed out" : get.closed ? "closed" : "still open",
                 get.received.size(), e2e_difference(answer.body, file).c_str());
  t.bytes = get.received.size();
  t.seconds = std::chrono::duration<double>(get.last_data_at - get.connected_at).count();
  system.run_until([] { return e2e_records_free(); }, 5);
  return t;
}

int bench_windows(E2eSystem& system, E2eNginx& nginx) {
  const Bytes file = bench_text(16 * 1024);
  if (!e2e_write_file(nginx.root() + "/bulk.txt", file)) return 1;
  std::printf("bulk receive, nginx to the system, 9600 baud 8N1, %zu bytes\n", file.size());
  const char* names[] = {"one segment (stop-and-wait)", "as announced (two segments)"};
  for (int clamp = 1; clamp >= 0; --clamp) {
    bench_nft_flush();
    if (clamp && !bench_nft(std::string("add table inet bench\n"
                                        "add chain inet bench in { type filter hook input priority 0; }\n"
                                        "add rule inet bench in iifname \"pelorax0\" tcp window set ") +
                            std::to_string(NET_MSS) + "\n"))
      return 1;
    const Transfer t = bench_get(system, "/bulk.txt", file);
    if (!t.ok) {
      std::printf("  %-30s the transfer failed\n", names[1 - clamp]);
      continue;
    }
    const double rate = static_cast<double>(t.bytes) / t.seconds;
    std::printf("  %-30s %7.1f bytes/s  %.3f of %.0f\n", names[1 - clamp], rate, rate / BENCH_LINE_FIGURE,
                BENCH_LINE_FIGURE);
  }
  bench_nft_flush();
  return 0;
}

// Loses `percent` of the packets each way on the line's device, for this
// namespace's servers and for those it forwards to.
bool bench_lose(int percent) {
  if (percent == 0) return true;
  const std::string n = std::to_string(percent);
  const std::string in = "iifname \"pelorax0\" numgen random mod 100 < " + n + " drop\n";
  const std::string out = "oifname \"pelorax0\" numgen random mod 100 < " + n + " drop\n";
  return bench_nft("add table inet bench\n"
                   "add chain inet bench in { type filter hook input priority 0; }\n"
                   "add chain inet bench out { type filter hook output priority 0; }\n"
                   "add chain inet bench through { type filter hook forward priority 0; }\n"
                   "add rule inet bench in " + in + "add rule inet bench out " + out +
                   "add rule inet bench through " + in + "add rule inet bench through " + out);
}

int bench_loss(E2eSystem& system, E2eNginx& nginx, bool paced, int only) {
  const Bytes page = bench_text(30 * 1024), bulk = bench_text(200 * 1024);
  if (!e2e_write_file(nginx.root() + "/page.txt", page) || !e2e_write_file(nginx.root() + "/bulk.txt", bulk)) return 1;
  std::printf("transfers from nginx under loss each way, %s (limit %.0f s)\n",
              paced ? "9600 baud 8N1" : "a line that takes no time", BENCH_SECONDS);
  std::printf("  %6s %14s %14s\n", "loss", "30 KB page", paced ? "" : "200 KB");
  for (const int loss : {0, 1, 5, 10, 20}) {
    if (only >= 0 && loss != only) continue;
    bench_nft_flush();
    if (!bench_lose(loss)) return 1;
    std::string cells[2];
    const Bytes* files[2] = {&page, &bulk};
    const char* paths[2] = {"/page.txt", "/bulk.txt"};
    for (int i = 0; i < (paced ? 1 : 2); ++i) {
      const Transfer t = bench_get(system, paths[i], *files[i]);
      char cell[32];
      if (t.ok)
        std::snprintf(cell, sizeof cell, "%.1f s", t.seconds);
      else
        std::snprintf(cell, sizeof cell, "failed");
      cells[i] = cell;
      bench_nft_flush();  // the records end without loss, then it is back for the next transfer
      system.run_until([] { return e2e_records_free(); }, 10);
      bench_lose(loss);
    }
    std::printf("  %5d%% %14s %14s\n", loss, cells[0].c_str(), cells[1].c_str());
    std::fflush(stdout);
  }
  bench_nft_flush();
  return 0;
}

// A mail server in a thread on Linux's TCP: each dialogue answers every line
// and the message, and counts Linux's retransmissions on its connection.
class BenchSmtpServer {
 public:
  explicit BenchSmtpServer(std::uint16_t port) {
    fd_ = e2e_tcp_listen(E2E_KERNEL, port);
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~BenchSmtpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool listening() const { return fd_ >= 0; }
  std::vector<std::uint32_t> retransmissions() {
    std::vector<std::uint32_t> copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = counts_;
    }
    return copy;
  }
  // Each message's bytes (up to its final dot) and the seconds from the 354
  // reply's leaving to the final dot's arrival.
  std::vector<std::pair<std::size_t, double>> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  static bool say(int peer, const char* text) {
    const std::string t = text;
    return send(peer, t.data(), t.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(t.size());
  }
  void dialogue(int peer) {
    std::string heard;
    bool in_data = false;
    std::chrono::steady_clock::time_point data_start;
    std::size_t data_heard = 0;  // of the message, before `heard`
    say(peer, "220 bench ESMTP\r\n");
    const auto start = std::chrono::steady_clock::now();
    while (!stop_ && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      pollfd in{peer, POLLIN, 0};
      if (poll(&in, 1, BENCH_SLICE_MS) != 1) continue;
      char buffer[1024];
      const ssize_t n = read(peer, buffer, sizeof buffer);
      if (n <= 0) break;
      heard.append(buffer, static_cast<std::size_t>(n));
      for (;;) {
        if (in_data) {
          const std::size_t end = heard.find("\r\n.\r\n");
          if (end == std::string::npos) {
            // The end may be split between reads: the last four bytes stay.
            if (heard.size() > 4) {
              data_heard += heard.size() - 4;
              heard.erase(0, heard.size() - 4);
            }
            break;
          }
          {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.emplace_back(data_heard + end + 5,
                                   std::chrono::duration<double>(std::chrono::steady_clock::now() - data_start).count());
          }
          heard.erase(0, end + 5);
          in_data = false;
          say(peer, "250 queued\r\n");
          continue;
        }
        const std::size_t eol = heard.find("\r\n");
        if (eol == std::string::npos) break;
        const std::string line = heard.substr(0, eol);
        heard.erase(0, eol + 2);
        if (line == "DATA") {
          in_data = true;
          data_heard = 0;
          say(peer, "354 go ahead\r\n");
          data_start = std::chrono::steady_clock::now();
        } else if (line == "QUIT") {
          say(peer, "221 bye\r\n");
        } else {
          say(peer, "250 ok\r\n");
        }
      }
    }
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(peer, IPPROTO_TCP, TCP_INFO, &info, &size) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      counts_.push_back(info.tcpi_total_retrans);
    }
  }
  void serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (poll(&waiting, 1, BENCH_SLICE_MS) != 1) continue;
      const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      dialogue(peer);
      close(peer);
    }
  }
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::uint32_t> counts_;
  std::vector<std::pair<std::size_t, double>> messages_;
};

// The far end for the delay: a namespace of its own joined to this one by a
// delaying wire, and a thread serving files over HTTP/1.0 from inside it.
constexpr Addr BENCH_FAR{10, 0, 8, 2};

class BenchFarEnd {
 public:
  BenchFarEnd() : name_("pelorax-delay-" + std::to_string(getpid())) {
    const std::string d = dir_.path();
    ok_ = run("ip netns add " + name_) &&
          run("vde_switch --daemon --hub --tap pxa --sock " + d + "/sw --pidfile " + d + "/sw.pid") &&
          run("for i in 1 2 3 4 5 6 7 8 9 10; do ip link show pxa >/dev/null 2>&1 && break; sleep 0.2; done; "
              "ip addr add 10.0.8.1/24 dev pxa && ip link set pxa up") &&
          e2e_write_file("/proc/sys/net/ipv4/ip_forward", e2e_bytes("1")) &&
          run("ip netns exec " + name_ + " wirefilter --daemon --pidfile " + d + "/wf.pid -v " + d +
              "/sw:tap://pxb -d 40+40") &&
          run("ip netns exec " + name_ + " sh -c 'for i in 1 2 3 4 5 6 7 8 9 10; do ip link show pxb >/dev/null 2>&1 && break; sleep 0.2; done; "
              "ip link set lo up && ip addr add 10.0.8.2/24 dev pxb && ip link set pxb up && "
              "ip route add 10.0.9.0/24 via 10.0.8.1'");
  }
  ~BenchFarEnd() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const char* pidfile : {"/wf.pid", "/sw.pid"}) {
      const Bytes pid = e2e_read_file(dir_.path() + pidfile);
      const long n = std::strtol(std::string(pid.begin(), pid.end()).c_str(), nullptr, 10);
      if (n > 1) kill(static_cast<pid_t>(n), SIGTERM);
    }
    run("ip netns del " + name_);
  }
  bool ok() const { return ok_; }
  // Serves `files` (path -> body) on port 80 of BENCH_FAR until the record goes.
  bool serve(const std::vector<std::pair<std::string, const Bytes*>>& files) {
    std::atomic<int> listening{0};
    thread_ = std::thread([this, files, &listening] {
      const int ns = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
        listening = -1;
        return;
      }
      close(ns);
      const int fd = e2e_tcp_listen(BENCH_FAR, 80);
      listening = fd >= 0 ? 1 : -1;
      if (fd < 0) return;
      while (!stop_) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, BENCH_SLICE_MS) != 1) continue;
        const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        answer(peer, files);
        close(peer);
      }
      close(fd);
    });
    while (listening == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return listening == 1;
  }

 private:
  static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
  void answer(int peer, const std::vector<std::pair<std::string, const Bytes*>>& files) {
    std::string request;
    const auto start = std::chrono::steady_clock::now();
    while (request.find("\r\n\r\n") == std::string::npos && !stop_ &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      pollfd in{peer, POLLIN, 0};
      if (poll(&in, 1, BENCH_SLICE_MS) != 1) continue;
      char buffer[512];
      const ssize_t n = read(peer, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    for (const auto& [path, body] : files) {
      if (request.rfind("GET " + path + " ", 0) != 0) continue;
      Bytes out = e2e_bytes("HTTP/1.0 200 OK\r\n\r\n");
      out.insert(out.end(), body->begin(), body->end());
      std::size_t sent = 0;
      while (sent < out.size() && !stop_ && std::chrono::steady_clock::now() - start < std::chrono::seconds(300)) {
        pollfd o{peer, POLLOUT, 0};
        if (poll(&o, 1, BENCH_SLICE_MS) != 1) continue;
        const ssize_t n = send(peer, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) return;
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
      shutdown(peer, SHUT_WR);
      char drain[256];
      while (!stop_ && read(peer, drain, sizeof drain) > 0) {
      }
      return;
    }
  }
  E2eTempDir dir_;
  std::string name_;
  bool ok_ = false;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

int bench_delay(E2eSystem& system) {
  BenchFarEnd far;
  if (!far.ok()) {
    std::fprintf(stderr, "bench_tcp_figures: the delaying wire could not be set up\n");
    return 1;
  }
  const Bytes page = bench_text(30 * 1024), bulk = bench_text(200 * 1024);
  if (!far.serve({{"/page.txt", &page}, {"/bulk.txt", &bulk}})) return 1;
  std::printf("transfers through a wire delaying each packet 40 +/- 40 ms, a line that takes no time (limit %.0f s)\n",
              BENCH_SECONDS);
  std::printf("  %6s %14s %14s\n", "loss", "30 KB page", "200 KB");
  for (const int loss : {0, 5}) {
    std::string cells[2];
    const Bytes* files[2] = {&page, &bulk};
    const char* paths[2] = {"/page.txt", "/bulk.txt"};
    for (int i = 0; i < 2; ++i) {
      bench_nft_flush();
      bench_lose(loss);
      E2eStream get;
      get.to_send = e2e_bytes(std::string("GET ") + paths[i] + " HTTP/1.0\r\n\r\n");
      if (!e2e_stream_connect(get, BENCH_FAR, 80)) return 1;
      system.run_until([&] { return get.ended(); }, BENCH_SECONDS);
      const E2eHttpAnswer answer = e2e_http_split(get.received);
      char cell[32];
      if (get.closed && answer.body == *files[i])
        std::snprintf(cell, sizeof cell, "%.1f s",
                      std::chrono::duration<double>(get.last_data_at - get.connected_at).count());
      else
        std::snprintf(cell, sizeof cell, "failed");
      cells[i] = cell;
      bench_nft_flush();
      system.run_until([] { return e2e_records_free(); }, 10);
    }
    std::printf("  %5d%% %14s %14s\n", loss, cells[0].c_str(), cells[1].c_str());
    std::fflush(stdout);
  }
  return 0;
}

Process bench_mail_process{nullptr, 0, "bench mail", nullptr, nullptr};

// The namespace's count of TCP segments Linux retransmitted (Tcp: RetransSegs).
long bench_retransmitted_segments() {
  std::FILE* snmp = std::fopen("/proc/net/snmp", "r");
  if (snmp == nullptr) return -1;
  char names[1024], values[1024];
  long found = -1;
  while (found < 0 && std::fgets(names, sizeof names, snmp) && std::fgets(values, sizeof values, snmp)) {
    if (std::strncmp(names, "Tcp:", 4) != 0) continue;
    char* name_save = nullptr;
    char* value_save = nullptr;
    char* name = strtok_r(names, " \n", &name_save);
    char* value = strtok_r(values, " \n", &value_save);
    while (name != nullptr && value != nullptr) {
      if (std::strcmp(name, "RetransSegs") == 0) found = std::atol(value);
      name = strtok_r(nullptr, " \n", &name_save);
      value = strtok_r(nullptr, " \n", &value_save);
    }
  }
  std::fclose(snmp);
  return found;
}

double bench_mean(const std::vector<std::uint32_t>& v) {
  double sum = 0;
  for (const std::uint32_t x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

int bench_spurious(E2eSystem& system, E2eNginx& nginx) {
  constexpr int dialogues = 10;
  BenchSmtpServer server(2525);
  if (!server.listening()) return 1;
  kern_start(&bench_mail_process);
  smtp_configure("bench");
  static std::string message;
  message.clear();
  for (int i = 0; i < 24; ++i) message += "A line of the message, long enough to fill a few segments.\r\n";
  static const char recipients[] = "bob@example.net\0";
  const SmtpEnvelope envelope{"ann@example.org", recipients, reinterpret_cast<const std::uint8_t*>(message.data()),
                              static_cast<std::uint16_t>(message.size()), false, false};
  int sent = 0;
  for (int i = 0; i < dialogues; ++i) {
    kern_current = bench_mail_process.id;
    if (smtp_send(E2E_KERNEL.data(), 2525, envelope) != 1) return 1;
    if (system.run_until([] { return !smtp_busy(); }, 120)) ++sent;
    system.run_until([] { return e2e_records_free(); }, 20);
  }
  system.run_until([&] { return server.retransmissions().size() >= static_cast<std::size_t>(sent); }, 5);
  const std::vector<std::uint32_t> mail = server.retransmissions();
  std::printf("Linux's retransmissions, 9600 baud 8N1, nothing lost on the way\n");
  std::printf("  SMTP dialogues (a %zu-byte message): %d ended, %.2f retransmissions per dialogue (", message.size(),
              sent, bench_mean(mail));
  for (const std::uint32_t n : mail) std::printf(" %u", n);
  std::printf(" )\n");

  const Bytes file = bench_text(16 * 1024);
  if (!e2e_write_file(nginx.root() + "/bulk.txt", file)) return 1;
  std::vector<std::uint32_t> bulk;
  for (int i = 0; i < 3; ++i) {
    const long before = bench_retransmitted_segments();
    const Transfer t = bench_get(system, "/bulk.txt", file);
    if (t.ok) bulk.push_back(static_cast<std::uint32_t>(bench_retransmitted_segments() - before));
  }
  std::printf("  bulk transfers from nginx (%zu bytes): %zu ended, %.2f retransmissions per transfer (", file.size(),
              bulk.size(), bench_mean(bulk));
  for (const std::uint32_t n : bulk) std::printf(" %u", n);
  std::printf(" )\n");
  return 0;
}

// A 16 KB mail from the system's mail client at 9600 baud: the message's
// bytes from the server's 354 to the final dot, beside the line's bound.
int bench_mail(E2eSystem& system) {
  constexpr int mails = 3;
  BenchSmtpServer server(2525);
  if (!server.listening()) return 1;
  kern_start(&bench_mail_process);
  smtp_configure("bench");
  static std::string message;
  message.clear();
  while (message.size() + 62 <= 16 * 1024) message += "A line of the message, long enough to fill a few segments..\r\n";
  static const char recipients[] = "bob@example.net\0";
  const SmtpEnvelope envelope{"ann@example.org", recipients, reinterpret_cast<const std::uint8_t*>(message.data()),
                              static_cast<std::uint16_t>(message.size()), false, false};
  for (int i = 0; i < mails; ++i) {
    kern_current = bench_mail_process.id;
    if (smtp_send(E2E_KERNEL.data(), 2525, envelope) != 1) return 1;
    system.run_until([] { return !smtp_busy(); }, 120);
    system.run_until([] { return e2e_records_free(); }, 20);
  }
  std::printf("a %zu-byte mail at 9600 baud 8N1 to a scripted server, the message from 354 to its final dot\n",
              message.size());
  for (const auto& [bytes, seconds] : server.messages()) {
    const double rate = static_cast<double>(bytes) / seconds;
    std::printf("  %zu bytes in %.2f s: %.1f B/s, %.3f of the bound (%.1f B/s)\n", bytes, seconds, rate,
                rate / BENCH_LINE_FIGURE, BENCH_LINE_FIGURE);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "windows";
  std::string why;
  if (!e2e_enter_namespace(&why)) {
    std::fprintf(stderr, "bench_tcp_figures: %s\n", why.c_str());
    return 2;
  }
  const bool paced = which != "loss" && which != "delay";  // loss-9600 is paced
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM, paced ? PC_SERIAL_PACED : PC_SERIAL_FULL_SPEED);
  if (!system.running()) return 1;
  E2eNginx nginx(E2E_KERNEL);
  if (!nginx.running()) {
    std::fprintf(stderr, "bench_tcp_figures: nginx did not start:\n%s\n", nginx.error_log().c_str());
    return 1;
  }
  if (which == "windows") return bench_windows(system, nginx);
  if (which == "loss" || which == "loss-9600") return bench_loss(system, nginx, paced, argc > 2 ? std::atoi(argv[2]) : -1);
  if (which == "spurious") return bench_spurious(system, nginx);
  if (which == "delay") return bench_delay(system);
  if (which == "mail") return bench_mail(system);
  std::fprintf(stderr, "usage: bench_tcp_figures [windows|loss|loss-9600|delay|spurious|mail]\n");
  return 2;
}
