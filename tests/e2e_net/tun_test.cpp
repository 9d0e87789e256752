// The system against the Linux kernel over a TUN device: the kernel at
// 10.0.9.1, the system at 10.0.9.2, in a network namespace of the test's own.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e_net/net_fixture.h"
#include "e2e_net/peers.h"

namespace {

// The line alone, without the system: a frame sent down it reaches the kernel
// as an IP packet, and the kernel's answer comes back as a frame. The body
// holds the framing bytes, escaped on the way in and out.
TEST(E2eTun, KernelAnswersAnEchoRequestSentDownTheLine) {
  E2E_IN_OWN_NAMESPACE();
  auto line = e2e_open_line(HostEndpointKind::tun);
  ASSERT_TRUE(line);
  const Bytes body = {0xC0, 0xDB, 0xDC, 0xDD, 'p', 'e', 'l', 'o', 0xC0, 0xC0};
  const Bytes reply = e2e_exchange(*line, e2e_echo_request(E2E_SYSTEM, E2E_KERNEL, 0x5150, 7, body), 5);
  ASSERT_EQ(reply.size(), 28 + body.size()) << "no answer from the kernel";
  EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 16), Bytes(E2E_KERNEL.begin(), E2E_KERNEL.end()));
  EXPECT_EQ(Bytes(reply.begin() + 16, reply.begin() + 20), Bytes(E2E_SYSTEM.begin(), E2E_SYSTEM.end()));
  EXPECT_EQ(reply[20], 0) << "an echo reply";
  EXPECT_EQ(Bytes(reply.begin() + 24, reply.begin() + 28), (Bytes{0x51, 0x50, 0, 7}));
  EXPECT_EQ(Bytes(reply.begin() + 28, reply.end()), body);
}

TEST(E2eTun, SystemAnswersTheKernelsPings) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  E2eChild ping({"ping", "-n", "-c", "20", "-i", "0.05", "-W", "1", "10.0.9.2"});
  ASSERT_TRUE(ping.started());
  system.run_until([&] { return ping.ended(); }, 30);
  ASSERT_TRUE(ping.ended()) << "ping did not end in time:\n" << ping.output();
  EXPECT_EQ(ping.exit_status(), 0) << ping.output();
  EXPECT_NE(ping.output().find("20 packets transmitted, 20 received"), std::string::npos) << ping.output();
}

// 576 bytes is the datagram every host must take: 548 bytes of ping data, all
// of them 0xC0, so that every byte is escaped on the line both ways. One byte
// more than the packet buffer holds is dropped whole, and the line goes on.
TEST(E2eTun, SystemAnswersPingsOf576BytesWhole) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM);
  ASSERT_TRUE(system.running());
  struct Case {
    const char* size;
    const char* outcome;
  };
  const Case cases[] = {{"548", "3 packets transmitted, 3 received"},
                        {"549", "3 packets transmitted, 0 received"},
                        {"548", "3 packets transmitted, 3 received"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    E2eChild ping({"ping", "-n", "-c", "3", "-i", "0.05", "-W", "1", "-s", c.size, "-p", "c0", "10.0.9.2"});
    ASSERT_TRUE(ping.started());
    system.run_until([&] { return ping.ended(); }, 15);
    ASSERT_TRUE(ping.ended()) << "ping did not end in time:\n" << ping.output();
    EXPECT_NE(ping.output().find(c.outcome), std::string::npos) << ping.output();
    EXPECT_EQ(ping.output().find("wrong data"), std::string::npos) << ping.output();
  }
}

// At full speed, and at the 9600 baud the system programs, as the program
// runs by default: then the bytes take their time on the line.
class E2eTunTcp : public testing::TestWithParam<std::uint8_t> {};

TEST_P(E2eTunTcp, SystemTalksWithAServer) {
  E2E_IN_OWN_NAMESPACE();
  E2eSystem system(HostEndpointKind::tun, E2E_SYSTEM, GetParam());
  ASSERT_TRUE(system.running());
  E2eServer server("10.0.9.1", 7070);
  ASSERT_TRUE(server.listening());
  E2eProgram program;
  // Longer than one segment, so that it goes in pieces, each acknowledged.
  for (int i = 0; i < 8; ++i) program.to_send += "line " + std::to_string(i) + " from the pc, sent down the serial line\n";
  std::string answer;
  for (std::size_t at = 0; at < program.to_send.size();) {
    const auto end = program.to_send.find('\n', at);
    answer += E2E_ANSWER + program.to_send.substr(at, end + 1 - at);
    at = end + 1;
  }
  program.expected = answer.size();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(e2e_program_connect(program, E2E_KERNEL, 7070));
  system.run_until([&] { return program.closed || program.aborted || program.timed_out; }, 40);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The server ends when our FIN arrives; the system's last ACK follows.
  system.run_until([&] { return server.done(); }, 10);
  EXPECT_TRUE(program.connected);
  EXPECT_FALSE(program.aborted);
  EXPECT_FALSE(program.timed_out);
  EXPECT_EQ(server.heard(), program.to_send);
  EXPECT_EQ(program.received, answer);
  EXPECT_TRUE(program.closed);
  // 960 bytes a second each way; the answers alone are more than 500 bytes.
  if (GetParam() == PC_SERIAL_PACED) {
    EXPECT_GT(took, static_cast<double>(answer.size()) / 960.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, E2eTunTcp, testing::Values(PC_SERIAL_FULL_SPEED, PC_SERIAL_PACED),
                         [](const testing::TestParamInfo<std::uint8_t>& speed) {
                           return std::string(speed.param == PC_SERIAL_PACED ? "Paced" : "FullSpeed");
                         });

}  // namespace
