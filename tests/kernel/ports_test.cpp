// Routing of the stack's callbacks to the process that owns the connection.
#include "kernel/ports.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What a net handler saw: the process id current during the call, and the state pointer it was
// given.
struct Seen {
  ProcessId current;
  void* state;
};
std::vector<Seen> seen_one, seen_two;
void handler_one(void* state) { seen_one.push_back({kern_current, state}); }
void handler_two(void* state) { seen_two.push_back({kern_current, state}); }
void events_only(EventNumber, EventData) {}

// The processes are fixture members that the kernel links by pointer, so every test resets the
// kernel before starting them again. Start order fixes the ids the tests use as plain numbers.
class Ports : public testing::Test {
 protected:
  void SetUp() override {
    kern_reset();  // the last test's processes were members of its fixture
    seen_one.clear();
    seen_two.clear();
    kern_ports_init();
    net_init();
    kern_start(&stack);  // 0
    kern_start(&one);    // 1
    kern_start(&two);    // 2
    kern_start(&mute);   // 3: no net_handler
  }
  // Stands in for the stack making a callback: the connection and flags go into its globals, then
  // the kernel routes them.
  void report(NetConn& c, std::uint8_t flags) {
    net_conn = &c;
    net_flags = flags;
    kern_route_net();
  }
  // Registration takes its owner from kern_current, which stays at this id afterwards.
  void listen_as(ProcessId id, std::uint16_t port) {
    kern_current = id;
    kern_listen_port(port);
  }

  Process stack{nullptr, 0, "stack", nullptr, nullptr, nullptr};
  Process one{nullptr, 0, "one", nullptr, nullptr, handler_one};
  Process two{nullptr, 0, "two", nullptr, nullptr, handler_two};
  Process mute{nullptr, 0, "mute", nullptr, events_only, nullptr};
  NetConn conn{};
  int state_a = 0, state_b = 0;
};

TEST_F(Ports, ClaimedConnectionReportsToItsOwnerWithItsState) {
  kern_current = 1;
  kern_own_conn(&conn, &state_a);
  EXPECT_EQ(conn.owner, 1);
  conn.local_port = net_htons(1025);
  // A process other than the owner is current, so the id 1 seen by the handler must come from the
  // connection.
  kern_current = 3;
  // The first report carries NET_F_CONNECTED and so triggers a port lookup. Port 1025 is not
  // registered, so the claim has to survive it.
  for (std::uint8_t flags : {std::uint8_t{NET_F_CONNECTED | NET_F_NEWDATA}, NET_F_NEWDATA, NET_F_POLL, NET_F_CLOSE})
    report(conn, flags);
  ASSERT_EQ(seen_one.size(), 4u);
  for (const Seen& s : seen_one) {
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(s.state, &state_a);
  }
  EXPECT_TRUE(seen_two.empty());
  EXPECT_EQ(conn.owner, 1) << "its port is nobody's listening port";
}

TEST_F(Ports, ConnectionOnAListeningPortGoesToTheProcessThatRegisteredIt) {
  listen_as(2, 8080);
  ASSERT_EQ(net_listen_ports[1].port, 0) << "one slot taken";
  EXPECT_EQ(net_listen_ports[0].port, net_htons(8080));
  EXPECT_EQ(net_listen_ports[0].owner, 2);
  ProcessId listener = 0;
  EXPECT_TRUE(net_listener(net_htons(8080), &listener)) << "the stack listens too";
  EXPECT_EQ(listener, 2);

  conn.local_port = net_htons(8080);
  conn.owner = 1;  // left from the record's last use
  conn.owner_state = &state_b;
  report(conn, NET_F_NEWDATA);
  EXPECT_EQ(conn.owner, 1) << "only the report of the new connection looks the port up";
  report(conn, NET_F_CONNECTED);
  EXPECT_EQ(conn.owner, 2);
  ASSERT_EQ(seen_two.size(), 1u);
  EXPECT_EQ(seen_two[0].state, &state_b) << "whatever the record still holds";
  EXPECT_EQ(seen_two[0].current, 2);
}

// Process 2 registers port 7 before process 1, so a new connection there must go to 2.
TEST_F(Ports, FirstRegistrationOfAPortWins) {
  listen_as(2, 7);
  listen_as(1, 7);
  conn.local_port = net_htons(7);
  report(conn, NET_F_CONNECTED);
  EXPECT_EQ(conn.owner, 2);
}

TEST_F(Ports, ReportsForOwnersWithoutANetHandlerReachNobody) {
  // Process 0 has no handlers, 3 handles only events, and 9 was never started. In each case
  // routing must also leave kern_current as it was.
  for (ProcessId owner : {ProcessId{0}, ProcessId{3}, ProcessId{9}}) {
    SCOPED_TRACE(int{owner});
    conn.owner = owner;
    kern_current = 3;
    report(conn, NET_F_NEWDATA);
    EXPECT_EQ(kern_current, 3);
  }
  EXPECT_TRUE(seen_one.empty());
  EXPECT_TRUE(seen_two.empty());
}

TEST_F(Ports, SeventhPortIsNotTaken) {
  for (std::uint16_t p = 1; p <= NET_LISTEN_PORTS; ++p) listen_as(1, p);
  listen_as(2, 99);
  for (const NetListen& slot : net_listen_ports) EXPECT_NE(slot.port, 0) << "all six taken";
  for (const NetListen& slot : net_listen_ports) EXPECT_NE(slot.port, net_htons(99));
  ProcessId listener = 0;
  EXPECT_FALSE(net_listener(net_htons(99), &listener));
}

}  // namespace
