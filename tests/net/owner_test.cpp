// The owners of TCP records: which handler hears of a record, for which
// process, with which state; and the listening ports that decide the owner of
// a connection a remote host opens.
#include "peer.h"

#include <iterator>
#include <vector>

#include "net/tcp.h"

namespace {

struct Seen {
  int handler;
  std::uint8_t flags;
  ProcessId current;
  void* state;
};
std::vector<Seen> seen;
void (*on_seen)() = nullptr;  // run inside the handler after the call is noted

void note(int handler, void* state) {
  seen.push_back({handler, net_flags, kern_current, state});
  if (on_seen) on_seen();
  if (Stack::answer) Stack::answer();  // the fixture's end aborts every record
}
void handler_one(void* state) { note(1, state); }
void handler_two(void* state) { note(2, state); }

// A layer between the stack and a program: it owns the record with its own
// handler and state, and calls the program above with the program's state.
struct Layer {
  NetHandler above;
  void* above_state;
  int calls;
};
void layer_handler(void* state) {
  auto* layer = static_cast<Layer*>(state);
  ++layer->calls;
  layer->above(layer->above_state);
}

class Owners : public Stack {
 protected:
  void SetUp() override {
    Stack::SetUp();  // the stack 0, the fixture's owner 1
    seen.clear();
    on_seen = nullptr;
    two_id = kern_start(&two);
    three_id = kern_start(&three);
  }
  void TearDown() override {
    on_seen = nullptr;
    Stack::TearDown();
  }
  // A record that only the report below reaches: nothing is sent on it.
  void report(NetConn* c, std::uint8_t flags) {
    net_conn = c;
    net_flags = flags;
    net_tcp_report();
  }
  // A peer at port 33333 opens `port`; what the stack sent last.
  Out open_from_peer(std::uint16_t port, const Bytes& data = {}) {
    Seg syn;
    syn.src_port = 33333;
    syn.dst_port = port;
    syn.seq = 900;
    syn.flags = SYN;
    const Out synack = input(syn);
    Seg ack = syn;
    ack.seq = 901;
    ack.ack = synack.seq() + 1;
    ack.flags = ACK;
    ack.data = data;
    return input(ack);
  }
  NetConn* open_as(ProcessId id, NetHandler handler, void* its_state) {
    kern_current = id;
    NetConn* c = net_connect(PEER.data(), 80);
    if (c != nullptr) net_own_conn(c, handler, its_state);
    return c;
  }

  Process two{nullptr, 0, "two", nullptr, nullptr};
  Process three{nullptr, 0, "three", nullptr, nullptr};
  ProcessId two_id = 0, three_id = 0;
  int state_a = 0, state_b = 0;
};

TEST_F(Owners, EveryReportReachesTheOwnersHandlerAsItsProcessWithItsState) {
  NetConn* c = open_as(owner_id, handler_one, &state_a);
  ASSERT_NE(c, nullptr);
  const std::uint8_t reports[] = {NET_F_CONNECTED | NET_F_NEWDATA, NET_F_NEWDATA, NET_F_POLL, NET_F_ACKED,
                                  NET_F_CLOSE};
  for (std::uint8_t flags : reports) {
    kern_current = three_id;  // whoever ran last
    report(c, flags);
  }
  ASSERT_EQ(seen.size(), std::size(reports));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].handler, 1);
    EXPECT_EQ(seen[i].flags, reports[i]) << "the report's flags as the stack set them";
    EXPECT_EQ(seen[i].current, owner_id);
    EXPECT_EQ(seen[i].state, &state_a);
  }
  c->tcp_state = NET_CLOSED;
}

TEST_F(Owners, RecordsWithoutAHandlerOrAStartedProcessReportToNobody) {
  struct Case {
    const char* name;
    ProcessId owner;
    NetHandler handler;
  } cases[] = {
      {"the stack's own", 0, nullptr},
      {"a process that gave no handler", 2, nullptr},
      {"a process never started", 9, handler_one},
  };
  NetConn c{};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    kern_current = k.owner;
    net_own_conn(&c, k.handler, &state_a);
    kern_current = three_id;
    report(&c, NET_F_NEWDATA);
    EXPECT_EQ(kern_current, three_id);
  }
  EXPECT_TRUE(seen.empty());
}

// The next owner of a record that is taken again hears of it, and its last
// owner never does.
TEST_F(Owners, ANewlyOpenedRecordIsNobodysUntilItIsClaimed) {
  NetConn* old = open_as(two_id, handler_two, &state_b);
  ASSERT_NE(old, nullptr);
  old->tcp_state = NET_CLOSED;
  kern_current = owner_id;
  NetConn* c = net_connect(PEER.data(), 80);
  ASSERT_EQ(c, old) << "the same record";
  report(c, NET_F_POLL);
  EXPECT_TRUE(seen.empty());
  net_own_conn(c, handler_one, &state_a);
  report(c, NET_F_POLL);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].handler, 1);
  EXPECT_EQ(seen[0].state, &state_a);
  c->tcp_state = NET_CLOSED;
}

TEST_F(Owners, ALayerOwnsTheRecordAndCallsTheProgramAbove) {
  Layer layer{handler_one, &state_a, 0};
  NetConn* c = open_as(owner_id, layer_handler, &layer);
  ASSERT_NE(c, nullptr);
  kern_current = three_id;
  report(c, NET_F_CONNECTED);
  EXPECT_EQ(layer.calls, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].state, &state_a) << "the program's state, kept by the layer";
  EXPECT_EQ(seen[0].current, owner_id) << "the program's process, for the layer and the program";
  c->tcp_state = NET_CLOSED;
}

TEST_F(Owners, ConnectionOnAListenedPortGoesToItsFirstListenerWhichGivesItAState) {
  kern_current = two_id;
  net_listen(7, handler_two);
  kern_current = owner_id;
  net_listen(7, handler_one);
  // The listener claims the connection with a state of its own when it
  // hears of it; the data that came with the handshake's end is answered.
  on_seen = [] {
    if (net_flags & NET_F_CONNECTED) net_own_conn(net_conn, handler_two, &seen);
  };
  open_from_peer(7, bytes_of("hi"));
  NetConn* c = &net_conns[0];
  ASSERT_EQ(c->tcp_state, NET_ESTABLISHED);
  EXPECT_EQ(c->owner, two_id);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].handler, 2);
  EXPECT_EQ(seen[0].flags, NET_F_CONNECTED | NET_F_NEWDATA);
  EXPECT_EQ(seen[0].current, two_id);
  EXPECT_EQ(seen[0].state, nullptr) << "nothing until the listener claims it";
  input(peer(c, ACK | PSH, bytes_of("more")));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].state, &seen);
}

// Our own port for an active open may happen to be one that is listened on:
// the connection stays the opener's.
TEST_F(Owners, ActiveOpenFromAListenedPortStaysItsOpeners) {
  net_next_port = 4999;
  kern_current = two_id;
  net_listen(5000, handler_two);
  NetConn* c = open_as(owner_id, handler_one, &state_a);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->local_port, net_htons(5000));
  TcpPeer server{80, 5000};
  server.take(tick(c));
  seen.clear();  // the poll of an opening connection
  input(server.next(SYN | ACK, {}, tcp_peer_mss(1460)));
  ASSERT_EQ(c->tcp_state, NET_ESTABLISHED);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].handler, 1);
  EXPECT_NE(seen[0].flags & NET_F_CONNECTED, 0);
  EXPECT_EQ(seen[0].state, &state_a);
  EXPECT_EQ(c->owner, owner_id);
}

}  // namespace
