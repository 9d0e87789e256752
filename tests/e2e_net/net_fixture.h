// End-to-end tests over real networks. Each test process makes its own network
// namespace (root only; the test is skipped otherwise), so that nothing it
// does reaches any network but the one it made; the namespace, its devices and
// every program started in it end with the process.
//
// The system runs in this process on a test machine: the real start-up, the
// main loop pass by pass, and COM1 attached at full speed to an endpoint of
// the program (a TUN device to the namespace's kernel, or user-mode networking).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/serial/line.h"
#include "packet/packet.h"


inline constexpr const char* E2E_TUN = "pelorax0";
inline constexpr Addr E2E_KERNEL{10, 0, 9, 1};  // the namespace's end of the TUN link
inline constexpr Addr E2E_SYSTEM{10, 0, 9, 2};  // the system's end
inline constexpr Addr E2E_USER_SYSTEM{10, 0, 2, 15};
inline constexpr Addr E2E_USER_GATEWAY{10, 0, 2, 2};

// Moves this process into a new network namespace with its loopback up. False,
// with the reason, when that cannot be done (not root).
bool e2e_enter_namespace(std::string* why);

#define E2E_IN_OWN_NAMESPACE()                                      \
  do {                                                             \
    std::string e2e_why;                                           \
    if (!e2e_enter_namespace(&e2e_why)) GTEST_SKIP() << e2e_why;   \
  } while (0)

// A TCP socket listening on `address`:`port` in this namespace, or -1.
int e2e_tcp_listen(const Addr& address, std::uint16_t port);

// Gives the TUN device the kernel's address and the system's as its peer.
bool e2e_address_tun(const char* name, std::string* error);

// Opens the endpoint on its own, without a machine: the TUN device (addressed)
// or user-mode networking.
std::unique_ptr<HostLine> e2e_open_line(HostEndpointKind kind);

// An ICMP echo request from `from` to `to`, checksums filled in.
Bytes e2e_echo_request(const Addr& from, const Addr& to, std::uint16_t id, std::uint16_t sequence, const Bytes& body);
// Sends `packet` down the line as the PC does, framed, and pumps until a
// packet comes back (at most `seconds`); empty when none did.
Bytes e2e_exchange(HostLine& line, const Bytes& packet, double seconds);

// The system on a test machine, COM1 at `speed` (full speed unless told) to
// `kind`'s endpoint, with `own` as its address (a pty's other side linked as
// `pty_link`, when given). One per process.
class E2eSystem {
 public:
  E2eSystem(HostEndpointKind kind, const Addr& own, std::uint8_t speed = PC_SERIAL_FULL_SPEED,
            const std::string& pty_link = "");
  ~E2eSystem();
  bool running() const { return running_; }
  // Runs the main loop until `done` holds or `seconds` pass; whether it held.
  bool run_until(const std::function<bool()>& done, double seconds);

 private:
  bool running_ = false;
};

// A program on this machine (ping, ...), started in the namespace. It is
// killed when the record goes, and when this process ends.
class E2eChild {
 public:
  explicit E2eChild(const std::vector<std::string>& arguments);
  ~E2eChild();
  bool started() const { return pid_ > 0; }
  // Whether it has ended; its status and output then.
  bool ended();
  int exit_status() const { return status_; }
  const std::string& output() const { return output_; }

 private:
  void drain();
  int pid_ = -1;
  int output_fd_ = -1;
  int status_ = -1;
  std::string output_;
};
