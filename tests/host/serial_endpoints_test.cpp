// COM1's endpoints that need no privileges, each against a real peer on this
// computer: a pseudo-terminal, a serial device (played by a pseudo-terminal),
// TCP connecting and listening on the loopback. And COM1's wiring into the
// machine's wait.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/serial/com1.h"
#include "host/serial/device.h"
#include "host/serial/line.h"
#include "host/signals.h"
#include "pc/board.h"
#include "pc/uart.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int ROUNDS = 300;                      // waits of at most 10 ms: 3 s in all
constexpr std::uint64_t ROUND_NS = 10'000'000;

Bytes every_byte() {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  return all;
}

std::vector<std::string> reports;
void capture_report(const std::string& text) { reports.push_back(text); }

class Endpoint : public testing::Test {
 protected:
  void SetUp() override {
    pc_power_on(PcConfig{}, PcBoard{nullptr, nullptr});
    host_clock_start();
    reports.clear();
    host_line_set_reporter(capture_report);
  }
  void TearDown() override { host_line_set_reporter(nullptr); }

  // Pumps until `done` holds, at most 3 s.
  template <typename Done>
  void pump_until(Done done) {
    for (int i = 0; i < ROUNDS && !done(); ++i) host_line_wait_and_pump(*line, ROUND_NS, host_clock_now());
  }

  void open(const HostEndpoint& target) {
    line = host_line_open(target, &notice, &error);
    ASSERT_TRUE(line) << error;
    endpoint = host_line_endpoint(*line);
  }

  // Pumps until the PC's side has `count` bytes waiting, and takes them.
  Bytes take_for_pc(std::size_t count) {
    for (int i = 0; i < ROUNDS && line->to_pc.size() < count; ++i) host_line_wait_and_pump(*line, ROUND_NS, host_clock_now());
    Bytes got;
    std::uint8_t byte = 0;
    while (got.size() < count && endpoint.to_pc(endpoint.context, &byte)) got.push_back(byte);
    return got;
  }

  // Sends `bytes` as the PC does and pumps until they have left.
  void send_from_pc(const Bytes& bytes) {
    for (const std::uint8_t byte : bytes) ASSERT_TRUE(endpoint.from_pc(endpoint.context, byte));
    for (int i = 0; i < ROUNDS && !line->from_pc.empty(); ++i) host_line_wait_and_pump(*line, ROUND_NS, host_clock_now());
    EXPECT_TRUE(line->from_pc.empty());
  }

  // A tcp: line to a server on the loopback: the server's listening socket
  // and the line's peer there (-1 when something failed).
  void connect_to_loopback_server(int* server, int* peer);

  std::unique_ptr<HostLine> line;
  PcSerialEndpoint endpoint{};
  std::string notice, error;
};

// Reads `count` bytes from `fd`, waiting at most 3 s.
Bytes read_peer(int fd, std::size_t count) {
  Bytes got;
  for (int i = 0; i < ROUNDS && got.size() < count; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    std::uint8_t buffer[512];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

void write_peer(int fd, const Bytes& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
}

std::uint16_t free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

int loopback_socket(std::uint16_t port, bool listening) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const bool ok = listening ? bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0
                            : connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

void Endpoint::connect_to_loopback_server(int* server, int* peer) {
  *server = loopback_socket(free_loopback_port(), true);
  ASSERT_GE(*server, 0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(*server, reinterpret_cast<sockaddr*>(&address), &length);
  HostEndpoint target;
  target.kind = HostEndpointKind::tcp_connect;
  target.name = "127.0.0.1";
  target.port = ntohs(address.sin_port);
  open(target);
  if (line) *peer = accept(*server, nullptr, nullptr);
}

TEST_F(Endpoint, PtyPassesEveryByteUnchangedBothWays) {
  HostEndpoint target;
  target.kind = HostEndpointKind::pty;
  open(target);
  const auto at = notice.find("/dev/pts/");
  ASSERT_NE(at, std::string::npos) << notice;
  const int peer = ::open(notice.substr(at).c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(peer, 0) << std::strerror(errno);
  // A cooked terminal would turn 0x0A into 0x0D 0x0A, eat 0x03, 0x11, 0x13,
  // 0x7F and so on: the peer leaves the modes as the line set them.
  write_peer(peer, every_byte());
  EXPECT_EQ(take_for_pc(256), every_byte());
  send_from_pc(every_byte());
  EXPECT_EQ(read_peer(peer, 256), every_byte());
  close(peer);
  // Without a peer the line stays open and does not hang up.
  host_line_wait_and_pump(*line, 0, host_clock_now());
  EXPECT_GE(line->fd, 0);
}

TEST_F(Endpoint, PtyIsLinkedWhereAsked) {
  char directory[] = "/tmp/pelorax-pty-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string link = std::string(directory) + "/com1";
  HostEndpoint target;
  target.kind = HostEndpointKind::pty;
  target.name = link;
  open(target);
  char terminal[64] = {};
  ASSERT_GT(readlink(link.c_str(), terminal, sizeof terminal - 1), 0);
  EXPECT_NE(notice.find(terminal), std::string::npos) << notice;
  const int peer = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(peer, 0);
  write_peer(peer, {0xC0, 0x0A, 0xC0});
  EXPECT_EQ(take_for_pc(3), (Bytes{0xC0, 0x0A, 0xC0}));
  close(peer);
  line.reset();
  struct stat status{};
  EXPECT_NE(lstat(link.c_str(), &status), 0) << "the link outlived the line";
  unlink(link.c_str());
  rmdir(directory);
}

// Every signal that ends the program removes the link first (here in a child,
// which the signal ends).
TEST_F(Endpoint, PtyLinkIsRemovedWhenASignalEndsTheProgram) {
  char directory[] = "/tmp/pelorax-pty-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string link = std::string(directory) + "/com1";
  for (int signal_number : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 2}) {
    SCOPED_TRACE(signal_number);
    const pid_t child = fork();
    if (child == 0) {
      host_signals_install();
      HostEndpoint target;
      target.kind = HostEndpointKind::pty;
      target.name = link;
      std::string child_notice, child_error;
      auto child_line = host_line_open(target, &child_notice, &child_error);
      if (!child_line) _exit(3);
      raise(signal_number);
      _exit(4);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    struct stat left{};
    EXPECT_NE(lstat(link.c_str(), &left), 0) << "the link outlived the program";
    unlink(link.c_str());
  }
  rmdir(directory);
}

TEST_F(Endpoint, DeviceFollowsTheUartsProgramming) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  HostEndpoint target;
  target.kind = HostEndpointKind::device;
  target.name = ptsname(master);
  open(target);
  termios modes{};
  // As the BIOS leaves the port: 1200 baud, 8N1.
  ASSERT_EQ(tcgetattr(line->fd, &modes), 0);
  EXPECT_EQ(cfgetospeed(&modes), static_cast<speed_t>(B1200));
  EXPECT_EQ(modes.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), 0u);

  // The system programs 9600 baud, 8N2. (A pseudo-terminal keeps 8 bits
  // without parity whatever it is told; the framing has its own test below.)
  PcUart& uart = *pc_uart_at(HOST_COM1_BASE);
  pc_uart_write(uart, PC_UART_LCR, PC_UART_LCR_DLAB);
  pc_uart_write(uart, PC_UART_DATA, 12);
  pc_uart_write(uart, PC_UART_IER, 0);
  pc_uart_write(uart, PC_UART_LCR, 0x03 | 0x04);
  host_line_wait_and_pump(*line, 0, host_clock_now());
  ASSERT_EQ(tcgetattr(line->fd, &modes), 0);
  EXPECT_EQ(cfgetospeed(&modes), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetispeed(&modes), static_cast<speed_t>(B9600));
  EXPECT_EQ(modes.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));

  write_peer(master, {0x03, 0x0D, 0x0A});
  EXPECT_EQ(take_for_pc(3), (Bytes{0x03, 0x0D, 0x0A}));
  send_from_pc({0x11, 0x13, 0x04});
  EXPECT_EQ(read_peer(master, 3), (Bytes{0x11, 0x13, 0x04}));
  close(master);
}

struct DeviceCase {
  std::uint16_t divisor;
  std::uint8_t lcr;  // the UART's line control
  speed_t speed;
  tcflag_t framing;  // CSIZE, PARENB, PARODD, CSTOPB
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << "divisor " << c.divisor << ", line control " << int{c.lcr}; }

class DeviceModes : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceModes, FollowTheUart) {
  const DeviceCase& c = GetParam();
  termios modes{};
  modes.c_cflag = CRTSCTS | HUPCL;
  modes.c_iflag = IXON | ICRNL;
  modes.c_lflag = ICANON | ECHO;
  host_device_termios(std::uint32_t{c.divisor} | std::uint32_t{c.lcr} << 16, &modes);
  EXPECT_EQ(cfgetospeed(&modes), c.speed);
  EXPECT_EQ(cfgetispeed(&modes), c.speed);
  EXPECT_EQ(modes.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.framing);
  EXPECT_EQ(modes.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
  EXPECT_NE(modes.c_cflag & CLOCAL, 0u) << "no modem lines";
  EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceModes,
    testing::Values(DeviceCase{12, 0x03, B9600, CS8},                          // 9600 8N1, as the system sets it
                    DeviceCase{1, 0x03, B115200, CS8}, DeviceCase{96, 0x03, B1200, CS8},
                    DeviceCase{0x417, 0x03, B110, CS8},                        // 110 baud
                    DeviceCase{7, 0x03, B19200, CS8},                          // 16457 baud: the nearest rate
                    DeviceCase{12, 0x1A, B9600, CS7 | PARENB},                 // 7E1
                    DeviceCase{12, 0x0A, B9600, CS7 | PARENB | PARODD},        // 7O1
                    DeviceCase{12, 0x07, B9600, CS8 | CSTOPB},                 // 8N2
                    DeviceCase{12, 0x00, B9600, CS5}));

TEST_F(Endpoint, TcpConnectsAndLosesItsPeer) {
  int server = -1;
  int peer = -1;
  connect_to_loopback_server(&server, &peer);
  ASSERT_GE(peer, 0);
  write_peer(peer, every_byte());
  EXPECT_EQ(take_for_pc(256), every_byte());
  send_from_pc(every_byte());
  EXPECT_EQ(read_peer(peer, 256), every_byte());
  close(peer);
  // The peer's end of file ends the line; what the PC sends then is lost.
  for (int i = 0; i < ROUNDS && line->fd >= 0; ++i) host_line_wait_and_pump(*line, ROUND_NS, host_clock_now());
  EXPECT_LT(line->fd, 0);
  EXPECT_TRUE(endpoint.from_pc(endpoint.context, 0x41));
  EXPECT_TRUE(line->from_pc.empty());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("went away; the line is quiet"), std::string::npos) << reports[0];
  close(server);
}

// The peer goes while the PC is busy (its queue full, so nothing is read) and
// still sending: writing to the vanished peer fails, and nothing else. The
// signal's default action is in place here, as in a program that never
// touched it.
TEST_F(Endpoint, AVanishedTcpPeerNeverEndsTheProgram) {
  signal(SIGPIPE, SIG_DFL);
  int server = -1;
  int peer = -1;
  connect_to_loopback_server(&server, &peer);
  ASSERT_GE(peer, 0);
  line->to_pc.assign(HOST_LINE_QUEUE, 0x55);
  close(peer);
  for (int chunk = 0; chunk < 8 && line->fd >= 0; ++chunk) {
    for (int i = 0; i < 1000; ++i) endpoint.from_pc(endpoint.context, static_cast<std::uint8_t>(i));
    pump_until([&] { return line->fd < 0 || line->from_pc.empty(); });
  }
  EXPECT_LT(line->fd, 0) << "the peer's leaving was not seen";
  EXPECT_EQ(reports.size(), 1u);
  close(server);
}

TEST_F(Endpoint, TcpListensForOnePeerAfterAnother) {
  HostEndpoint target;
  target.kind = HostEndpointKind::tcp_listen;
  target.name = "127.0.0.1";
  target.port = free_loopback_port();
  open(target);
  EXPECT_NE(notice.find("127.0.0.1:" + std::to_string(target.port)), std::string::npos) << notice;
  // Nobody there yet: the PC's bytes go nowhere.
  EXPECT_TRUE(endpoint.from_pc(endpoint.context, 0x41));
  for (const char* greeting : {"first", "second"}) {
    SCOPED_TRACE(greeting);
    const int peer = loopback_socket(target.port, false);
    ASSERT_GE(peer, 0);
    for (int i = 0; i < ROUNDS && line->fd < 0; ++i) host_line_wait_and_pump(*line, ROUND_NS, host_clock_now());
    ASSERT_GE(line->fd, 0) << "the peer was not taken";
    const Bytes text(greeting, greeting + std::strlen(greeting));
    write_peer(peer, text);
    EXPECT_EQ(take_for_pc(text.size()), text);
    send_from_pc({0xC0, 0xDB, 0xC0});
    EXPECT_EQ(read_peer(peer, 3), (Bytes{0xC0, 0xDB, 0xC0}));
    close(peer);
    for (int i = 0; i < ROUNDS && line->fd >= 0; ++i) host_line_wait_and_pump(*line, ROUND_NS, host_clock_now());
    EXPECT_LT(line->fd, 0) << "the peer's leaving was not seen";
  }
  const std::string where = "127.0.0.1:" + std::to_string(target.port);
  const std::vector<std::string> told = {"COM1: a TCP peer is connected on " + where,
                                         "COM1: the TCP peer went away; waiting for the next one on " + where};
  EXPECT_EQ(reports, (std::vector<std::string>{told[0], told[1], told[0], told[1]}));
}

struct OpenFailure {
  HostEndpointKind kind;
  std::string name;
  bool port_in_use;  // the endpoint's port is taken (listen) or has nobody (tcp)
  const char* message;
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name << (c.port_in_use ? " (port in use)" : ""); }

class EndpointFailure : public Endpoint, public testing::WithParamInterface<OpenFailure> {};

TEST_P(EndpointFailure, IsSaidPlainly) {
  HostEndpoint target;
  target.kind = GetParam().kind;
  target.name = GetParam().name;
  int holder = -1;
  if (target.kind == HostEndpointKind::tcp_listen || target.kind == HostEndpointKind::tcp_connect) {
    target.port = free_loopback_port();
    if (GetParam().port_in_use) holder = loopback_socket(target.port, true);
  }
  char file[] = "/tmp/pelorax-not-a-tty-XXXXXX";
  if (target.name == "FILE") {
    close(mkstemp(file));
    target.name = file;
  }
  EXPECT_EQ(host_line_open(target, &notice, &error), nullptr);
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  if (holder >= 0) close(holder);
  if (target.name == file) unlink(file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndpointFailure,
    testing::Values(OpenFailure{HostEndpointKind::device, "/dev/no-such-serial-port", false,
                                "cannot open the serial device /dev/no-such-serial-port: No such file or directory"},
                    OpenFailure{HostEndpointKind::device, "FILE", false, "is not a serial device"},
                    OpenFailure{HostEndpointKind::tcp_connect, "127.0.0.1", false, "Connection refused"},
                    OpenFailure{HostEndpointKind::tcp_listen, "127.0.0.1", true, "Address already in use"}));

// The halt hook's round, as the machine does it: wait on the line, then move.
void halt_round(std::uint64_t limit_ns) {
  HostWait wait;
  const std::uint64_t now = host_clock_now();
  host_com1_wait_on(wait, now);
  std::uint64_t timeout = limit_ns;
  if (wait.has_deadline) timeout = std::min(timeout, wait.deadline_ns > now ? wait.deadline_ns - now : 0);
  const timespec ts{0, static_cast<long>(timeout)};
  wait.failed = ppoll(wait.fds.data(), wait.fds.size(), &ts, nullptr) < 0;
  host_com1_after_wait(wait, host_clock_now());
}

TEST_F(Endpoint, Com1WakesForBytesAndPacesThemAtTheProgrammedSpeed) {
  HostEndpoint target;
  target.kind = HostEndpointKind::pty;
  std::string text;
  ASSERT_TRUE(host_com1_open(target, PC_SERIAL_PACED, &text, &error)) << error;
  const int peer = ::open(text.substr(text.find("/dev/pts/")).c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(peer, 0);
  PcUart& uart = *pc_uart_at(HOST_COM1_BASE);
  pc_uart_write(uart, PC_UART_LCR, PC_UART_LCR_DLAB);
  pc_uart_write(uart, PC_UART_DATA, 12);  // 9600 baud: a byte takes 1.04 ms
  pc_uart_write(uart, PC_UART_LCR, 0x03);
  host_com1_service(host_clock_now(), true);

  // Towards the PC: the wait ends when the byte comes, and the UART has it one
  // byte time later.
  write_peer(peer, {0x5A});
  const std::uint64_t start = host_clock_now();
  for (int i = 0; i < 20 && !(uart.lsr & PC_UART_LSR_DR); ++i) halt_round(500'000'000);
  const std::uint64_t took = host_clock_now() - start;
  ASSERT_TRUE(uart.lsr & PC_UART_LSR_DR);
  EXPECT_EQ(pc_uart_read(uart, PC_UART_DATA), 0x5A);
  EXPECT_GE(took, 1'000'000u);
  EXPECT_LT(took, 400'000'000u) << "the wait did not end for the byte";

  // From the PC: ten bytes take about ten byte times.
  const std::uint64_t sending = host_clock_now();
  Bytes sent;
  for (std::uint8_t b = 1; b <= 10; ++b) {
    for (int i = 0; i < 20 && pc_uart_line_holds(uart); ++i) halt_round(500'000'000);
    pc_uart_write(uart, PC_UART_DATA, b);
    sent.push_back(b);
  }
  Bytes got;
  fcntl(peer, F_SETFL, O_NONBLOCK);
  for (int i = 0; i < 100 && got.size() < sent.size(); ++i) {
    halt_round(5'000'000);
    std::uint8_t buffer[16];
    const ssize_t n = read(peer, buffer, sizeof buffer);
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, sent);
  EXPECT_GE(host_clock_now() - sending, 10'000'000u);
  close(peer);
  host_com1_close();
}

}  // namespace

TEST(PacketQueue, KeepsAFewFramesAndAboutTwoSecondsOfLineTime) {
  HostLine line;  // a packet kind's queue, without a peer
  const PcSerialEndpoint end = host_line_endpoint(line);
  auto take = [&](std::size_t count) {
    std::uint8_t byte = 0;
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(end.to_pc(end.context, &byte));
  };
  auto queue = [&](const Bytes& packet) { return host_line_queue_packet(line, packet.data(), packet.size()); };
  const Bytes ping(84, 'p');  // 86 bytes on the line
  for (std::size_t i = 0; i < HOST_LINE_PACKET_FRAMES; ++i) EXPECT_TRUE(queue(ping)) << i;
  EXPECT_FALSE(queue(ping));  // a flood: the rest is dropped
  take(85);
  EXPECT_FALSE(queue(ping));  // the first frame is not gone until its last byte is
  take(1);
  EXPECT_TRUE(queue(ping));
  EXPECT_EQ(line.packets_dropped, 2u);

  take(line.to_pc.size());
  const Bytes large(1000, 'l');
  EXPECT_TRUE(queue(large));
  EXPECT_FALSE(queue(large));  // two would be more than two seconds at 9600 baud
  take(line.to_pc.size());
  const Bytes escaped(HOST_SLIP_MTU, SLIP_END);
  EXPECT_TRUE(queue(escaped));  // an empty queue takes even the longest frame
  EXPECT_EQ(line.to_pc.size(), 2 * HOST_SLIP_MTU + 2);
}
