// The stack's unit-test fixture: plays the peer with the tests' one TCP peer
// (tests/peer), feeds hand-built datagrams (tests/packet) for the malformed
// and edge cases, and reads back what the stack left to send. A test owner
// process records every callback and answers through a scripted function.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/kernel.h"
#include "net/net.h"
#include "packet/packet.h"
#include "peer/tcp_peer.h"

Bytes bytes_of(const char* text);

// The peer's own parts under the tests' short names.
inline void load(const Bytes& frame) { tcp_peer_load(frame); }
inline Bytes sent() { return tcp_peer_sent(); }
using Out = TcpView;
inline Out parse_tcp(const Bytes& raw) { return tcp_peer_parse(raw); }

// What the owner saw in one callback.
struct Call {
  std::uint8_t flags;
  Bytes data;  // the NET_F_NEWDATA bytes
  void* state;
  ProcessId current;
  NetConn* conn;
};

class Stack : public testing::Test {
 protected:
  void SetUp() override;
  // No record may be left occupied that the peer's silence and owners that
  // abort cannot free within the longest time-out.
  void TearDown() override;
  // Process 0: a stand-in with no handlers, or the stack's own.
  virtual void start_stack_process();

  // Opens a connection to PEER:port as the owner, claimed with `state`.
  NetConn* connect(std::uint16_t port = 80);
  // connect, the SYN at the first tick, the peer's SYN+ACK (seq 5000, MSS 1460).
  NetConn* establish(std::uint16_t port = 80);
  // Listens on `port` as the owner, which hears of connections opened on it.
  void listen(std::uint16_t port);

  Out input(const Bytes& frame);
  Out input(const Seg& seg) { return input(tcp_datagram(seg)); }
  // One periodic tick of one record.
  Out tick(NetConn* c);
  // The work the record left for the stack's next pass.
  Out pass(NetConn* c);
  // A segment from the peer of `c` that is next in sequence and acknowledges
  // everything in flight.
  Seg peer(const NetConn* c, std::uint8_t flags = ACK, const Bytes& data = {}) const;

  ProcessId owner_id = 0;

 public:
  // Answers for the owner: offer data (kept by the fixture), close, abort.
  static void offer(const Bytes& data);

  static std::vector<Call> calls;
  static std::function<void()> answer;  // run inside the owner's handler
  static int state;                     // the owner's per-connection state
};

std::uint32_t seq_of(const std::uint8_t* field);
