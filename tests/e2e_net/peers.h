// The two ends of one TCP conversation: a program on the system that connects,
// says something and closes once it has its answer; and a server in the
// namespace (a thread of this process, on the kernel's own TCP) that answers
// each line it is sent.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "e2e_net/net_fixture.h"
#include "kernel/kernel.h"
#include "net/net.h"

struct E2eProgram {
  std::string to_send;
  std::string received;
  std::size_t expected = 0;  // closes once this many bytes came
  std::size_t acked = 0;
  std::uint16_t in_flight = 0;
  bool connected = false, closed = false, aborted = false, timed_out = false;
};

// Starts the program's process and opens its connection; false when the
// stack has no record for it.
bool e2e_program_connect(E2eProgram& program, const Addr& to, std::uint16_t port);

class E2eServer {
 public:
  // Listens on `address`:`port` at once; the answers run in a thread.
  E2eServer(const char* address, std::uint16_t port);
  ~E2eServer();
  bool listening() const { return listen_fd_ >= 0; }
  // What the server heard, once its peer has closed; and whether it has.
  std::string heard() const;
  bool done() const { return done_; }

 private:
  void serve();
  int listen_fd_ = -1;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::string heard_;
};

// Each line the server hears, it answers with this in front.
inline constexpr const char* E2E_ANSWER = "heard: ";
