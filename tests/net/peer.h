// An in-memory peer for the stack: puts datagrams (tests/packet) into net_buf,
// runs the stack on them, and reads back what the stack left to send. A test owner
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

Bytes bytes_of(const char* text);

// Puts the frame at the start of net_buf, fills the rest with a pattern so that
// reading stale bytes shows, and sets net_len.
void load(const Bytes& frame);
// The datagram the stack left to send: bytes 0 to 39 from net_buf, the rest
// from net_appdata, as the link sends it. Empty when net_len is 0.
Bytes sent();

// A sent TCP datagram taken apart; its lengths and checksums are checked.
using Out = TcpView;
Out parse_tcp(const Bytes& raw);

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
