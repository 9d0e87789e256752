#include "e2e_net/net_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "harness/scenario.h"
#include "host/clock.h"
#include "host/serial/com1.h"
#include "kernel/kernel.h"
#include "net/net.h"
#include "packet/packet.h"
#include "pc/board.h"

namespace {

constexpr std::uint64_t E2E_ROUND_NS = 1'000'000;  // the longest wait of one main-loop round

// The flags are read first and written back with IFF_UP added, so the device keeps the others it
// had. `control` is just a socket to issue the ioctls on.
bool e2e_interface_up(int control, const char* name, std::string* error) {
  ifreq request{};
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
  if (ioctl(control, SIOCGIFFLAGS, &request) == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(control, SIOCSIFFLAGS, &request) == 0) return true;
  }
  *error = std::string("cannot bring ") + name + " up: " + std::strerror(errno);
  return false;
}

// One body serves the address, the peer and the netmask, because ifreq keeps all three in the same
// union and `request_code` says which is meant. Addr already holds its bytes in network order, so
// they are copied without swapping.
bool e2e_set_address(int control, const char* name, unsigned long request_code, const Addr& address,
                     std::string* error) {
  ifreq request{};
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  std::memcpy(&in.sin_addr, address.data(), 4);
  std::memcpy(&request.ifr_addr, &in, sizeof in);
  if (ioctl(control, request_code, &request) == 0) return true;
  *error = std::string("cannot address ") + name + ": " + std::strerror(errno);
  return false;
}

double e2e_seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool e2e_enter_namespace(std::string* why) {
  if (geteuid() != 0) {
    *why = "needs root: the test makes its own network namespace (CI runs as root)";
    return false;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("cannot make a network namespace: ") + std::strerror(errno);
    return false;
  }
  // Made after unshare: a socket opened earlier would still act on the old namespace's devices.
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const bool up = control >= 0 && e2e_interface_up(control, "lo", why);
  if (control >= 0) close(control);
  return up;
}

bool e2e_address_tun(const char* name, std::string* error) {
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0) {
    *error = std::strerror(errno);
    return false;
  }
  // A 32-bit mask puts no subnet behind the device, just the peer 10.0.9.2. It is set after the
  // address, since giving an interface an address can reset its mask.
  const Addr host_mask{255, 255, 255, 255};
  const bool ok = e2e_set_address(control, name, SIOCSIFADDR, E2E_KERNEL, error) &&
                  e2e_set_address(control, name, SIOCSIFDSTADDR, E2E_SYSTEM, error) &&
                  e2e_set_address(control, name, SIOCSIFNETMASK, host_mask, error) &&
                  e2e_interface_up(control, name, error);
  close(control);
  return ok;
}

std::unique_ptr<HostLine> e2e_open_line(HostEndpointKind kind) {
  HostEndpoint target;
  target.kind = kind;
  if (kind == HostEndpointKind::tun) target.name = E2E_TUN;
  std::string notice, error;
  auto line = host_line_open(target, &notice, &error);
  if (!line) ADD_FAILURE() << "cannot open " << host_endpoint_text(target) << ": " << error;
  if (line && kind == HostEndpointKind::tun && !e2e_address_tun(E2E_TUN, &error)) ADD_FAILURE() << error;
  return line;
}

Bytes e2e_echo_request(const Addr& from, const Addr& to, std::uint16_t id, std::uint16_t sequence, const Bytes& body) {
  IpFields ip{from, to, PROTO_ICMP};
  ip.id = 0x1234;
  ip.fragment = 0;
  return icmp_message(ip, 8, id, sequence, body);
}

Bytes e2e_exchange(HostLine& line, const Bytes& packet, double seconds) {
  const PcSerialEndpoint endpoint = host_line_endpoint(line);
  std::deque<std::uint8_t> framed;
  host_slip_encode(packet.data(), packet.size(), framed);
  for (const std::uint8_t byte : framed) endpoint.from_pc(endpoint.context, byte);
  // Kept across rounds, so a frame that arrives in pieces is still put together. The first
  // complete frame ends the exchange, whatever packet it holds.
  HostSlipDecoder decoder{};
  const auto start = std::chrono::steady_clock::now();
  while (e2e_seconds_since(start) < seconds) {
    host_line_wait_and_pump(line, 10 * E2E_ROUND_NS, host_clock_now());
    std::uint8_t byte = 0;
    while (endpoint.to_pc(endpoint.context, &byte))
      if (host_slip_take(decoder, byte)) return Bytes(decoder.frame, decoder.frame + decoder.length);
  }
  return {};
}

namespace {

// The host's two hooks without a terminal.
void e2e_service() {
  host_clock_update_timer();
  host_com1_service(host_clock_now(), false);
}

// Waits as the real halt does, but never long: the test looks at its
// condition after every pass.
void e2e_halt() {
  const std::uint64_t now = host_clock_now();
  HostWait wait;
  host_com1_wait_on(wait, now);
  host_wait_until(wait, now + E2E_ROUND_NS);
  // The subtraction is unsigned, so a deadline already past would wrap to a huge wait; it becomes
  // 0 instead, and ppoll returns at once.
  const std::uint64_t timeout = wait.deadline_ns > now ? wait.deadline_ns - now : 0;
  const timespec ts{0, static_cast<long>(timeout)};
  wait.failed = ppoll(wait.fds.data(), wait.fds.size(), &ts, nullptr) < 0;
  host_com1_after_wait(wait, host_clock_now());
  e2e_service();
}

}  // namespace

E2eSystem::E2eSystem(HostEndpointKind kind, const Addr& own, std::uint8_t speed, const std::string& pty_link) {
  host_clock_start();
  pc_power_on(PcConfig{}, PcBoard{e2e_service, e2e_halt});
  HostEndpoint target;
  target.kind = kind;
  if (kind == HostEndpointKind::tun) target.name = E2E_TUN;
  if (kind == HostEndpointKind::pty) target.name = pty_link;
  std::string notice, error;
  if (!host_com1_open(target, speed, &notice, &error)) {
    ADD_FAILURE() << "cannot open " << host_endpoint_text(target) << ": " << error;
    return;
  }
  if (kind == HostEndpointKind::tun && !e2e_address_tun(E2E_TUN, &error)) {
    ADD_FAILURE() << error;
    return;
  }
  scenario_startup();
  std::memcpy(net_hostaddr, own.data(), 4);  // as typed into the TCP/IP settings
  kern_begin();
  running_ = true;
}

E2eSystem::~E2eSystem() {
  if (running_) scenario_shutdown();
  host_com1_close();
}

// `done` is asked before each pass and once more when time is up, so 0 seconds just tests it and a
// result of the last pass still counts. It runs on the caller's thread between passes, so it may
// read the system's state without a lock.
bool E2eSystem::run_until(const std::function<bool()>& done, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (e2e_seconds_since(start) < seconds) {
    if (done()) return true;
    // The main loop's pass, as kern_run makes it.
    kern_pass();
    pc_service_interrupts();
    if (kern_may_halt()) pc_halt();
  }
  return done();
}

E2eChild::E2eChild(const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with the test process, whatever happens
    // The parent may have died between fork and prctl, in which case no signal would come; the
    // changed parent id shows it.
    if (getppid() != parent) _exit(127);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  close(pipe_fds[1]);
  output_fd_ = pipe_fds[0];
  fcntl(output_fd_, F_SETFL, O_NONBLOCK);
}

E2eChild::~E2eChild() {
  // A status below 0 means the child is not yet collected. Once ended() has collected it, the
  // kernel may give the pid to another process, so it must not be signalled.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
}

void E2eChild::drain() {
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(output_fd_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
}

bool E2eChild::ended() {
  if (pid_ <= 0) return true;
  if (status_ >= 0) return true;
  // A child stuck on a full pipe could never exit, so the pipe is emptied before asking. The
  // second drain, after the exit, fetches what was written in between.
  drain();
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  drain();
  // Exit code 3 gives 3 and death by SIGKILL (9) gives 137; neither is negative, so -1 can stand
  // for a child that has not ended.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

int e2e_tcp_listen(const Addr& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  std::memcpy(&in.sin_addr, address.data(), 4);
  const int on = 1;
  // Has to come before bind, which could otherwise refuse the port while an earlier connection on
  // it is in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
