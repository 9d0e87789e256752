// The default endpoint, user-mode networking (libslirp), inside a network
// namespace of the test's own so that nothing leaves this computer: the
// system at 10.0.2.15 reaches this computer's loopback as 10.0.2.2.
#include <gtest/gtest.h>

#include "e2e_net/net_fixture.h"
#include "e2e_net/peers.h"

namespace {

// The line alone: the gateway answers an echo request, which takes the ARP
// answers for the system's address and the Ethernet around each packet.
TEST(E2eUser, GatewayAnswersAnEchoRequestSentDownTheLine) {
  E2E_IN_OWN_NAMESPACE();
  auto line = e2e_open_line(HostEndpointKind::user);
  ASSERT_TRUE(line);
  const Bytes body = {'s', 'l', 'i', 'r', 'p', 0xC0, 0xDB};
  const Bytes reply = e2e_exchange(*line, e2e_echo_request(E2E_USER_SYSTEM, E2E_USER_GATEWAY, 0x0102, 1, body), 5);
  ASSERT_EQ(reply.size(), 28 + body.size()) << "no answer from the gateway";
  EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 16), Bytes(E2E_USER_GATEWAY.begin(), E2E_USER_GATEWAY.end()));
  EXPECT_EQ(Bytes(reply.begin() + 16, reply.begin() + 20), Bytes(E2E_USER_SYSTEM.begin(), E2E_USER_SYSTEM.end()));
  EXPECT_EQ(reply[20], 0) << "an echo reply";
  EXPECT_EQ(Bytes(reply.begin() + 28, reply.end()), body);
}

TEST(E2eUser, SystemReachesALoopbackServerThroughTheGateway) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::user, E2E_USER_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eServer server("127.0.0.1", 7171);
  ASSERT_TRUE(server.listening());
  E2eProgram program;
  program.to_send = "hello through the gateway\n";
  program.expected = std::string(E2E_ANSWER).size() + program.to_send.size();
  ASSERT_TRUE(e2e_program_connect(program, E2E_USER_GATEWAY, 7171));
  system.run_until([&] { return program.closed || program.aborted || program.timed_out; }, 30);
  system.run_until([&] { return server.done(); }, 10);
  EXPECT_TRUE(program.connected);
  EXPECT_EQ(server.heard(), program.to_send);
  EXPECT_EQ(program.received, E2E_ANSWER + program.to_send);
  EXPECT_TRUE(program.closed);
}

}  // namespace
